#pragma once
// The toolbar's text tables: block titles, button texts and tooltips, each keyed by an
// English key and giving (Russian, English, Chinese). Buttons keep their keys, so a
// language switch re-translates the whole toolbar from these tables.
#include <QString>

#include <set>
#include <utility>
#include <vector>

struct TextTriple {
    const char* ru;
    const char* en;
    const char* zh;
};
using TextTable = std::vector<std::pair<const char*, TextTriple>>;

const TextTable& toolbar_block_title_table();
const TextTable& toolbar_text_table();
const TextTable& toolbar_tooltip_table();
// Icon keys drawn in colour: one file for both themes, in the light folder.
const std::set<QString>& color_toolbar_icon_keys();

// Lookups in the language setting given: an empty key gives "", a missing key itself
// (block ids: blanks for underscores, first letter upper case).
QString translate_toolbar_text(const QString& key, const QString& language);
QString translate_toolbar_tooltip(const QString& key, const QString& language);
QString translate_toolbar_block_title(const QString& block_id, const QString& language);

// The language code beside the language button: "RU", "EN" or "ZH".
QString language_code(const QString& language);
// The language after `current` on the language button (any other value gives "English").
QString next_language(const QString& current);
