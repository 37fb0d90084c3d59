// The terrain profile on the canvas: the press, stop and menu entries of the canvas's
// tables over the profile tool (profile/profile_tool.h).
#include "app/menu_texts.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "profile/profile_tool.h"

#include <QMenu>
#include <QMouseEvent>

namespace dt = drawing_tools;

namespace {

// Trailing texts follow the Russian, English, Chinese order used by the other menu labels.
const Tr3 kExitMode{"Выйти из режима", "Exit mode", "退出模式"};

ProfileTool& profile_tool(DrawingWidget& w) { return canvas_tools(w).get<ProfileTool>(); }

} // namespace

void stop_profile_mode(DrawingWidget& w) { profile_tool(w).stop(); }

// The name is fixed by the press table, which builds it by pasting "_press_" and the flag. The
// tool's answer is dropped, so a left press counts as taken even if the tool did nothing with it.
void _press_profile_mode_active(DrawingWidget& w, QMouseEvent* event) { profile_tool(w).press(*event); }

void show_profile_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    menu->setStyleSheet(QStringLiteral("QMenu { background-color: #FFFFFF; color: #000000; border: 1px solid #CCCCCC; }"
                                       "QMenu::item { padding: 6px 20px; }"
                                       "QMenu::item:selected { background-color: #D1D1D1; color: #000000; }"));
    ProfileTool* tool = &profile_tool(w);
    // Runs the same stop as stop_profile_mode. The action keeps the tool's address, so the tool
    // must outlive the menu.
    dt::add_item(menu, w, kExitMode, [tool] { tool->stop(); });
    dt::popup(menu, w, pos);
}
