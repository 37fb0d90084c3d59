// Symbols > point signs: a fixed-catalog row's place mode, a few clicks near survey
// points or anywhere (each hit places one sign through one command), a double click,
// then the right button.
#include "history_harness.h"

#include "signs/sign_menus.h"

#include <QAction>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void place_point_signs(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const bool geodetic = chance(rng, 70);
    const std::vector<SignCatalogRow>& rows = geodetic ? GEODETIC_SYMBOLS() : GEOLOGICAL_SYMBOLS();
    auto& actions = geodetic ? w._geodetic_menu_actions : w._geological_menu_actions;
    if (rows.empty())
        return;
    const SignCatalogRow& row = rows[std::size_t(below(rng, int(rows.size())))];
    const auto it = actions.find(row.symbol_id);
    if (it == actions.end())
        return;
    it->second->trigger();
    const int clicks = 1 + below(rng, 3);
    for (int i = 0; i < clicks; ++i)
        d.click(Qt::LeftButton, d.somewhere(rng));
    d.click(Qt::RightButton, d.somewhere(rng));
}

} // namespace

std::vector<Action> sign_actions()
{
    return {
        {"place_point_signs", 3, StepKind::command, plain(place_point_signs)},
    };
}

} // namespace undo_history
