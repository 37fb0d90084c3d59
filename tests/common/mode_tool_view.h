#pragma once
// The plain view of the tools that run as canvas modes: a selection of its own and the
// active tool id, over the plain mapping of PlainToolView.
#include "common/plain_bench.h"
#include "selection/selection.h"

class ModeToolView : public PlainToolView {
public:
    using PlainToolView::PlainToolView;
    Selection sel;
    ToolId active = ToolId::none;
    Selection* selection() override { return &sel; }
    bool active_tool_is(ToolId id) const override { return active == id; }
    void activate_tool(ToolId id) override { active = id; }
    void deactivate_tool(ToolId id) override
    {
        if (active == id)
            active = ToolId::none;
    }
};
