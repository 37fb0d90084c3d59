#pragma once
// The canvas's tool objects and which one is active. A tool object is made on first use
// and kept, so that it keeps its choices across activations (the point-place tool's
// symbol, a dialog's last values); the factory table (input/tool_table_gui.cpp) names the
// object each tool id runs on. Callers that read a tool's state reach it through get<T>().
#include "input/canvas_tool.h"
#include "input/tool_switch.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

class DrawingWidget;
class LineEditView;
class ModeCanvas;
class QString;

// A tool's canvas start (the mode reset, the tool's object reset and made active, its
// cursor and prompt), the start column of the factory table. The starts reach the canvas
// as the mode canvas, never as the widget.
using ToolStartFn = void (*)(ModeCanvas&);
// The canvas start of the tool of that id; null for an id that is not started this way.
ToolStartFn tool_start_of(ToolId id);
// The start of a tool several symbols share (the point and line signs), with the symbol
// it places or draws; null for the other tools.
using ToolSymbolStartFn = void (*)(ModeCanvas&, const QString& symbol);
ToolSymbolStartFn tool_symbol_start_of(ToolId id);

class ToolRegistry;
// The tools of that canvas: its own registry (canvas/canvas_tool_view_gui.cpp).
ToolRegistry& canvas_tools(DrawingWidget& canvas);
const ToolRegistry& canvas_tools(const DrawingWidget& canvas);

class ToolRegistry : public ToolSwitch {
public:
    // The workbench may be null (a canvas without a window); the views outlive no tool.
    ToolRegistry(Workbench* workbench, std::unique_ptr<CanvasToolView> view,
                 std::unique_ptr<LineEditView> edit_view);
    ~ToolRegistry();
    ToolRegistry(const ToolRegistry&) = delete;
    ToolRegistry& operator=(const ToolRegistry&) = delete;

    Workbench* workbench() const { return _workbench; }
    // What a tool asks of the canvas.
    CanvasToolView& view() const { return *_view; }

    // The tool object of that class, made on first use.
    template <class T>
    T& get() const
    {
        static_assert(std::is_base_of_v<CanvasTool, T>, "a canvas tool");
        const std::size_t i = slot<T>();
        if (i >= _tools.size())
            _tools.resize(i + 1);
        if (!_tools[i])
            _tools[i] = make<T>();
        return static_cast<T&>(*_tools[i]);
    }
    // The object the tool of that id runs on (made on first use); null for none and for
    // the modes whose state lives elsewhere (the edit runtimes, Select, the symbol modes).
    CanvasTool* tool_of(ToolId id) const;
    // The active tool's object, as tool_of.
    CanvasTool* active_tool() const { return tool_of(active()); }

private:
    template <class T>
    std::unique_ptr<CanvasTool> make() const
    {
        if constexpr (std::is_constructible_v<T, Workbench*, CanvasToolView&, LineEditView&>)
            return std::make_unique<T>(_workbench, *_view, *_edit_view);
        else
            return std::make_unique<T>(_workbench, *_view);
    }
    static std::size_t next_slot();
    template <class T>
    static std::size_t slot()
    {
        static const std::size_t i = next_slot();
        return i;
    }

    Workbench* _workbench;
    std::unique_ptr<CanvasToolView> _view;
    std::unique_ptr<LineEditView> _edit_view;
    mutable std::vector<std::unique_ptr<CanvasTool>> _tools;
};
