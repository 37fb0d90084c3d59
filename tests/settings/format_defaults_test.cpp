// Style data stamped into new points, lines and texts at different survey scales, with
// bad format fields sanitised on use.
#include "app/format_defaults.h"
#include "cogo/dimension_style.h"
#include "model/draw_element.h"
#include "model/point.h"

#include <gtest/gtest.h>


namespace {

// Checks how user settings become style data on new points, texts and lines. Sizes set in
// millimetres on paper are multiplied by a factor from the survey scale to give metres on the
// ground, and unusable settings are replaced on the way. The style functions return maps whose key
// order is pinned here, and the apply functions write them into an element only if its kind fits.
// The normalisers for dimension settings are checked last, value by value. The helpers read these
// maps: one lists the keys in stored order, the others fetch a typed value.
QStringList keys_of(const DataMap& m)
{
    QStringList k;
    for (const auto& e : m)
        k << e.first;
    return k;
}

// A missing or non-numeric key is recorded as a failure but does not stop the test, so the null
// pointer still has to be handled in the return.
double num(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    EXPECT_TRUE(v && v->is_number()) << key;
    return v ? v->to_double() : 0.0;
}

// Like num, but a value of another type also gives an empty string, so as_text is called on text
// alone.
QString text(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QString::fromLatin1(key));
    EXPECT_TRUE(v && v->is_text()) << key;
    return v && v->is_text() ? v->as_text() : QString();
}

} // namespace

TEST(FormatDefaults, ScaleFactor)
{
    // The factor is the denominator over 1000, with blanks around it ignored: " 250 " gives 0.25.
    // Zero, negative and non-finite values give 1.0; "nan" and "inf" need a check of their own
    // because they can parse as numbers.
    struct Case {
        const char* scale;
        double k;
    } cases[] = {{"1000", 1.0}, {"500", 0.5}, {"2000", 2.0}, {"", 1.0},  {"abc", 1.0},
                 {"0", 1.0},    {"-500", 1.0}, {"nan", 1.0}, {"inf", 1.0}, {" 250 ", 0.25}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(format_scale_factor(QString::fromUtf8(c.scale)), c.k) << c.scale;
}

// A 2 mm text is 2 * 0.5 = 1 m high at 1:500 and 2 * 2 = 4 m at 1:2000. The paper size is stored
// unchanged beside the ground size.
TEST(FormatDefaults, TextStyleKeysAtTwoScales)
{
    SettingsValues d;
    d.text_size_mm = 2.0;
    d.text_bold = true;
    d.text_color = "Green";
    const DataMap at500 = text_style_data(d, "500");
    EXPECT_EQ(keys_of(at500), QStringList({"font_family", "font_size_mm", "font_size_m", "height", "font_bold",
                                           "font_italic", "font_underline", "text_color", "color", "align_h",
                                           "align_v"}));
    EXPECT_DOUBLE_EQ(num(at500, "font_size_m"), 1.0);
    EXPECT_DOUBLE_EQ(num(at500, "height"), 1.0);
    EXPECT_DOUBLE_EQ(num(at500, "font_size_mm"), 2.0);
    // Colour names are read in any case and stored as lower-case hex; the "color" entry holds the
    // same colour as three numbers, with 128 for green.
    EXPECT_EQ(text(at500, "text_color"), "#008000");
    EXPECT_EQ(at500.find("color")->as_list().size(), 3u);
    EXPECT_EQ(at500.find("color")->as_list()[1].as_int(), 128);
    EXPECT_TRUE(at500.find("font_bold")->as_bool());
    EXPECT_EQ(text(at500, "align_h"), "left");
    EXPECT_EQ(text(at500, "align_v"), "bottom");
    const DataMap at2000 = text_style_data(d, "2000");
    EXPECT_DOUBLE_EQ(num(at2000, "font_size_m"), 4.0);
    EXPECT_DOUBLE_EQ(num(text_style_data(d, "1000"), "height"), 2.0);
    // A scale of zero or below counts as 1:1000, never a zero text height.
    EXPECT_DOUBLE_EQ(num(text_style_data(d, "0"), "height"), 2.0);
    EXPECT_DOUBLE_EQ(num(text_style_data(d, "-1000"), "height"), 2.0);
}

TEST(FormatDefaults, LineStyleTable)
{
    // The first three sizes are settings in mm, the last three the expected metres. For solid at
    // 1:500 that is 5 * 0.5 = 2.5, 1 * 0.5 = 0.5 and 2 * 0.5 = 1. The dotted row is the exception:
    // its dot length is 0.1 and not the second dash times the factor. An unknown type such as
    // "wavy" becomes solid.
    struct Case {
        const char* type;
        double dash, dash2, gap;
        const char* scale;
        const char* label;
        const char* style;
        double dash_m, dot_m, gap_m;
    } cases[] = {
        {"dashed", 5.0, 1.0, 1.0, "1000", "Штриховая", "dash", 5.0, 1.0, 1.0},
        {"dash_dot", 5.0, 1.0, 1.0, "2000", "Штрихпунктирная", "dash_dot", 10.0, 2.0, 2.0},
        {"dotted", 0.3, 1.0, 1.0, "1000", "Точечная", "dotted", 0.3, 0.1, 1.0},
        {"solid", 5.0, 1.0, 2.0, "500", "Сплошная", "solid", 2.5, 0.5, 1.0},
        {"wavy", 5.0, 1.0, 1.0, "1000", "Сплошная", "solid", 5.0, 1.0, 1.0},
        // Zero and unreadable sizes give the defaults; tiny ones are raised to 0.1 mm.
        {"dashed", 0.0, 0.0, 0.05, "1000", "Штриховая", "dash", 5.0, 1.0, 0.1},
        {"dash_dot", 5.0, 1.0, 1.0, "0", "Штрихпунктирная", "dash_dot", 5.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + c.scale);
        SettingsValues d;
        d.line_type = c.type;
        d.line_dash_length_mm = c.dash;
        d.line_dash_length2_mm = c.dash2;
        d.line_dash_gap_mm = c.gap;
        const DataMap m = line_style_data(d, c.scale);
        // The same twelve keys come out for each type, so even a solid line carries its dash
        // lengths.
        EXPECT_EQ(keys_of(m), QStringList({"line_type", "line_type_label", "line_style", "line_width_mm",
                                           "line_color", "color", "dash_length_mm", "dash_length2_mm",
                                           "dash_gap_mm", "dash_length_m", "dot_length_m", "gap_length_m"}));
        EXPECT_EQ(text(m, "line_type_label"), QString::fromUtf8(c.label));
        EXPECT_EQ(text(m, "line_style"), c.style);
        EXPECT_DOUBLE_EQ(num(m, "dash_length_m"), c.dash_m);
        EXPECT_DOUBLE_EQ(num(m, "dot_length_m"), c.dot_m);
        EXPECT_DOUBLE_EQ(num(m, "gap_length_m"), c.gap_m);
    }
}

TEST(FormatDefaults, InvalidColourBecomesBlackEverywhere)
{
    SettingsValues d;
    d.line_color = "not a colour";
    d.text_color = "";
    d.point_color = "#GGGGGG";
    const DataMap line = line_style_data(d, "1000");
    EXPECT_EQ(text(line, "line_color"), "#000000");
    const DataList& rgb = line.find("color")->as_list();
    // Without this size check an empty list would pass the loop below with nothing compared.
    ASSERT_EQ(rgb.size(), 3u);
    for (const DataValue& c : rgb)
        EXPECT_EQ(c.as_int(), 0);
    EXPECT_EQ(text(text_style_data(d, "1000"), "text_color"), "#000000");
    EXPECT_EQ(current_point_style(d).point_color, "#000000");
}

// Sizes have two different rules: a small positive one is raised to 0.1 mm, while 0 counts as not
// set and gives the default 0.3 mm. An unknown format falls back to "point".
TEST(FormatDefaults, PointStyleSanitised)
{
    SettingsValues d;
    d.point_format = "square";
    d.point_size_mm = 0.05;
    d.point_color = "RED";
    Point p("1", 10.0, 20.0, 30.0);
    apply_point_style(p, d);
    EXPECT_EQ(p.point_format, QString("point"));
    EXPECT_DOUBLE_EQ(*p.point_size_mm, 0.1);
    EXPECT_EQ(p.point_color, QString("#ff0000"));
    d.point_format = "filled-circle";
    d.point_size_mm = 0.0;
    // Applied to the same point again, so the new style has to replace the one already there.
    apply_point_style(p, d);
    EXPECT_EQ(p.point_format, QString("filled-circle"));
    EXPECT_DOUBLE_EQ(*p.point_size_mm, 0.3);
}

// The apply functions return whether the element's kind fits. On false the data must be exactly as
// before, which is why copies are taken first.
TEST(FormatDefaults, ElementKindsDecideWhichStyleApplies)
{
    SettingsValues d;
    d.text_font = "";
    DrawElement text_el("text", DataMap{{"text", DataValue("abc")}, {"rotation", DataValue(15.0)},
                                        {"height", DataValue(99.0)}});
    const DataMap before = text_el.data;
    EXPECT_FALSE(apply_line_style(text_el, d, "1000"));
    EXPECT_EQ(text_el.data, before);

    DrawElement line_el("line", DataMap{{"start", DataValue::pair(0.0, 0.0)}});
    const DataMap line_before = line_el.data;
    EXPECT_FALSE(apply_text_style(line_el, d, "1000"));
    EXPECT_EQ(line_el.data, line_before);

    // The text's own height of 99 gives way to the default 2 mm at 1:500, which is 1 m, and the
    // empty font setting gives way to Open Sans.
    EXPECT_TRUE(apply_text_style(text_el, d, "500"));
    // Own keys stay, keys of the same name are overwritten in place.
    EXPECT_EQ(text(text_el.data, "text"), "abc");
    EXPECT_DOUBLE_EQ(num(text_el.data, "rotation"), 15.0);
    EXPECT_DOUBLE_EQ(num(text_el.data, "height"), 1.0);
    EXPECT_EQ(text(text_el.data, "font_family"), "Open Sans");

    for (const char* kind : {"line", "polyline", "circle", "arc"}) {
        DrawElement e(kind, DataMap{});
        EXPECT_TRUE(apply_line_style(e, d, "1000")) << kind;
        // An empty element ends up with exactly the twelve line style keys.
        EXPECT_EQ(e.data.size(), 12u) << kind;
    }
    // The text of a dimension counts as text, but the aligned dimension below takes neither style
    // from these functions.
    DrawElement dim("dimension_text", DataMap{});
    EXPECT_TRUE(apply_text_style(dim, d, "1000"));
    DrawElement other("aligned_dimension", DataMap{});
    EXPECT_FALSE(apply_line_style(other, d, "1000"));
    EXPECT_FALSE(apply_text_style(other, d, "1000"));
}

// The normalisers take a value of any type and return something usable; blanks around text are
// trimmed, and what they do not recognise gives the default.
TEST(DimensionStyle, NormalisersTable)
{
    EXPECT_EQ(normalize_dim_arrow_style(DataValue(" thick_slash ")), "thick_slash");
    EXPECT_EQ(normalize_dim_arrow_style(DataValue("")), "arrow");
    EXPECT_EQ(normalize_dim_arrow_style(DataValue("THIN_SLASH")), "arrow");
    EXPECT_EQ(normalize_dim_arrow_style(DataValue()), "arrow");

    EXPECT_DOUBLE_EQ(normalize_dim_arrow_size_mm(DataValue("abc")), 2.5);
    // Arrow size has a floor of 0.1 mm, so 0.01 is raised, while unreadable text gives the default
    // 2.5.
    EXPECT_DOUBLE_EQ(normalize_dim_arrow_size_mm(DataValue(0.01)), 0.1);
    EXPECT_DOUBLE_EQ(normalize_dim_arrow_size_mm(DataValue("3.5")), 3.5);
    EXPECT_DOUBLE_EQ(normalize_dim_offset_mm(DataValue()), 10.0);
    // Offset and extension may be zero, so a negative value stops at 0 and not at 0.1.
    EXPECT_DOUBLE_EQ(normalize_dim_offset_mm(DataValue(-1)), 0.0);
    EXPECT_DOUBLE_EQ(normalize_dim_extension_mm(DataValue("nan")), 1.5);
    EXPECT_DOUBLE_EQ(normalize_dim_extension_mm(DataValue(0)), 0.0);
    // A boolean is not taken as the number 1; it gives the default 2.0.
    EXPECT_DOUBLE_EQ(normalize_dim_text_size_mm(DataValue(true)), 2.0);
    // Zero is raised to the floor here, unlike the point size, where zero brings the default.
    EXPECT_DOUBLE_EQ(normalize_dim_text_size_mm(DataValue(0.0)), 0.1);

    EXPECT_EQ(normalize_dim_color(DataValue("red")), "#ff0000");
    EXPECT_EQ(normalize_dim_color(DataValue("#FFAA00")), "#ffaa00");
    EXPECT_EQ(normalize_dim_color(DataValue("")), "#000000");
    EXPECT_EQ(normalize_dim_color(DataValue("no such")), "#000000");
    EXPECT_EQ(normalize_dim_text_color(DataValue(" white ")), "#ffffff");

    // Case is folded for the angle display, so " DMS" is accepted.
    EXPECT_EQ(normalize_dim_angle_display(DataValue(" DMS")), "dms");
    EXPECT_EQ(normalize_dim_angle_display(DataValue("radians")), "degrees");
    EXPECT_EQ(normalize_dim_angle_display(DataValue("")), "degrees");

    EXPECT_EQ(normalize_dim_precision(DataValue("0.000")), "0.000");
    EXPECT_EQ(normalize_dim_precision(DataValue(" 0 ")), "0");
    // Five decimals are not among the accepted precisions, so the default of two is used.
    EXPECT_EQ(normalize_dim_precision(DataValue("0.00000")), "0.00");
    // A number is turned into text first: 0.0 reads as "0.0", which is an accepted precision.
    EXPECT_EQ(normalize_dim_precision(DataValue(0.0)), "0.0");

    EXPECT_EQ(normalize_dim_text_font(DataValue("")), "Open Sans");
    // An unknown font family is kept, only trimmed; it is not replaced by the default.
    EXPECT_EQ(normalize_dim_text_font(DataValue("  Made Up Font  ")), "Made Up Font");
    // A family of the text fonts is spelled as that list spells it.
    EXPECT_EQ(normalize_dim_text_font(DataValue(" times NEW roman ")), "Times New Roman");

    EXPECT_EQ(DEFAULT_DIM_ARROW_STYLE, "arrow");
    EXPECT_DOUBLE_EQ(DEFAULT_DIM_OFFSET_MM, 10.0);
    EXPECT_EQ(DEFAULT_DIM_VALUE_PRECISION, "0.00");
}
