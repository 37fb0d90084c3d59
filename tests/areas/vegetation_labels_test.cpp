// The labels of the block-filled vegetation symbols in three languages, and the shipped
// symbol library holding every block the five families place.
#include "areas/vegetation_blocks.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTextStream>

namespace {

using F = VegetationBlockFamily;

// The names of the BLOCK entities of a DXF file, read as plain group-code pairs.
QSet<QString> dxf_block_names(const QString& path)
{
    // A file that can't be opened gives an empty set, not an error, so the caller has to check for
    // emptiness before it trusts a lookup.
    QSet<QString> names;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return names;
    QTextStream in(&f);
    // The block names are Cyrillic, so the codec is set before the first line is read; the
    // locale's own codec could garble them and no lookup would match.
    in.setCodec("UTF-8");
    QString code, value;
    bool in_block_header = false;
    while (!in.atEnd()) {
        // A DXF pair is two lines, the group code and then its value. Reading both in each pass
        // keeps them in step, and trimming removes the padding that code lines often carry.
        code = in.readLine().trimmed();
        value = in.readLine().trimmed();
        if (code == QLatin1String("0"))
            in_block_header = value == QLatin1String("BLOCK");
        else if (in_block_header && code == QLatin1String("2")) {
            // Only the first code 2 after a 0/BLOCK pair counts. The pairs 0/BLOCK, 8/0, 2/X give
            // X, while the code 2 of an INSERT is passed over because its own 0 pair has cleared
            // the flag.
            names.insert(value);
            in_block_header = false;
        }
    }
    return names;
}

} // namespace

TEST(VegetationLabels, FixedRowsAndNamesMadeFromBlocksInEveryLanguage)
{
    const VegetationLabel crooked = vegetation_symbol_label(F::forest, "forest_crooked");
    EXPECT_EQ(crooked.ru, QString::fromUtf8("Криволесье"));
    EXPECT_EQ(crooked.en, QStringLiteral("Crooked forest"));
    EXPECT_EQ(crooked.zh, QString::fromUtf8("曲幹林"));
    const VegetationLabel thickets = vegetation_symbol_label(F::shrub, "bush");
    EXPECT_EQ(thickets.en, QStringLiteral("Shrub thickets"));
    EXPECT_EQ(thickets.zh, QString::fromUtf8("灌木叢"));

    struct Case {
        F family;
        const char* id;
        const char* ru;
        const char* en;
    } cases[] = {
        {F::shrub, "bamboo_thicket", "Заросль бамбука", "Bamboo thicket"},
        {F::shrub, "krummholz", "Стланик", "Elfin wood"},
        {F::garden, "vineyard", "Виноградник", "Vineyard"},
        {F::aquatic, "algae", "Водоросли", "Seaweed"},
    };
    for (const Case& c : cases) {
        // Russian and English are compared word for word, Chinese only for being there at all.
        const VegetationLabel l = vegetation_symbol_label(c.family, c.id);
        EXPECT_EQ(l.ru, QString::fromUtf8(c.ru)) << c.id;
        EXPECT_EQ(l.en, QString::fromUtf8(c.en)) << c.id;
        EXPECT_FALSE(l.zh.isEmpty()) << c.id;
    }
    // Every symbol the menus offer reads in English and Chinese, not in Russian.
    const std::pair<F, std::vector<const char*>> offered[] = {
        {F::forest, {"forest_depressed", "forest_crooked", "forest_nursery", "sparse_forest_depressed",
                     "forest_regrowth_rare", "forest_burnt"}},
        {F::shrub, {"krummholz", "bamboo_thicket", "mangrove_thicket", "solitary_bushes", "shrub_groups",
                    "thorn_shrub_groups", "thorn_shrub_thicket", "saxaul", "semi_shrubs", "dwarf_shrubs", "bush"}},
        {F::herb, {"hygrophilous_grass", "steppe_grass", "moss_vegetation", "lichen_vegetation"}},
        {F::garden, {"berry_plantation", "vineyard", "fruit_nursery", "industrial_plantation", "flooded_rice_field"}},
        {F::aquatic, {"algae", "aquatic_floating_herbs", "aquatic_submerged_herbs", "aquatic_moss"}},
    };
    for (const auto& [family, ids] : offered)
        for (const char* id : ids) {
            const VegetationLabel l = vegetation_symbol_label(family, id);
            // A label that fell back to the Russian text would equal ru, so inequality is enough
            // to catch a missing translation without listing each one.
            EXPECT_NE(l.en, l.ru) << id;
            EXPECT_NE(l.zh, l.ru) << id;
        }
    // An id without a row is its own label.
    const VegetationLabel unknown = vegetation_symbol_label(F::herb, "no_such_symbol");
    EXPECT_EQ(unknown.ru, QStringLiteral("no_such_symbol"));
    EXPECT_EQ(unknown.zh, QStringLiteral("no_such_symbol"));
}

TEST(VegetationLabels, TheShippedLibraryHoldsEveryFamilyBlock)
{
    const QSet<QString> shipped =
        dxf_block_names(QString::fromUtf8(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"));
    // Stops here when the library could not be read, instead of reporting each block as missing.
    ASSERT_FALSE(shipped.isEmpty());
    const std::vector<QString> blocks = vegetation_block_names();
    // The loop below checks only the names it is given, so a block lost from the list would go
    // unnoticed without this count. Change it together with the families' blocks.
    EXPECT_EQ(blocks.size(), 35u);
    for (const QString& b : blocks)
        EXPECT_TRUE(shipped.contains(b)) << b.toStdString();
}
