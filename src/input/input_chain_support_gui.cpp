/*
 * Passes the input chains' status messages and three-language texts to the canvas's workbench, if
 * there is one.
 */
#include "input/input_chains.h"

#include "input/tool_registry.h"
#include "app/workbench.h"
#include "cogo/annotation_tools.h"
#include "input/tools/text_tool.h"

namespace input_chain {

void status(DrawingWidget& w, const QString& text, int ms)
{
    if (Workbench* wb = canvas_tools(w).workbench())
        wb->show_status(text, ms);
}

QString tr3(const DrawingWidget& w, const char* ru, const char* en, const char* zh)
{
    if (Workbench* wb = canvas_tools(w).workbench())
        return wb->tr(ru, en, zh);
    // Without a workbench, the Russian text is used.
    return QString::fromUtf8(ru);
}

}
