/*
 * Maps a tool id to its mode name through a switch generated from the tool table.
 */
#include "input/tool_switch.h"

const char* tool_mode_name(ToolId id)
{
    switch (id) {
#define TESKAR_TOOL_NAME(id, mode) \
    case ToolId::id: \
        return #mode;
        TESKAR_TOOL_IDS(TESKAR_TOOL_NAME)
#undef TESKAR_TOOL_NAME
    case ToolId::none:
        break;
    }
    return "";
}
