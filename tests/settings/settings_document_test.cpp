// The settings file before and after: first start, odd values, broken files, the full
// document written on save (read back by Python's json module), and where it lives.
#include "app/settings_document.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// Pins down the settings file from both sides: the exact bytes written, how odd or broken input is
// read, and which folder the file ends up in. Documents are built from a SettingsValues and read
// back into one, with a SettingsReadOutcome carrying what does not belong to the values, such as
// the cursor size and the toolbar state. Reading is mostly covered by a table of cases run by one
// parameterized test. The location and write tests work in temporary folders, where a plain file
// standing in place of a folder provokes failures.
const QString kDefaultAutosave = QStringLiteral("/home/u/Downloads/AutoSave");

// A file that cannot be opened reads as an empty array, so a comparison with expected contents
// fails without a separate check for existence.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this helper, and the
// calling test carries on. The file is closed, and so flushed, when f goes out of scope.
void write_all(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Serves both as the values to write and as the state a read starts from. Only the autosave path
// is set here, to a fixed text, so that expected documents do not depend on the machine's home
// folder.
SettingsValues defaults()
{
    SettingsValues v;
    v.autosave_path = kDefaultAutosave;
    return v;
}

// Runs a Python snippet over a file and returns what it printed.
QString python_over(const QString& path, const QString& code)
{
    QString out, err;
    // With -c, the path after the code arrives in the snippet as sys.argv[1]. The check below is
    // an EXPECT because an ASSERT cannot be used in a function that returns a value.
    const int rc = test_support::run_python({QStringLiteral("-c"), code, path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    // Trimming drops the newline after the last print; otherwise splitting the output by lines
    // would give an extra empty entry.
    return out.trimmed();
}

} // namespace

// Compares byte for byte, so indentation, key order and the missing final newline all count. The
// first document holds just a few keys, yet it already carries "_customized": true, without which
// a later read would ignore its language, path and interval.
TEST(SettingsDocument, FirstStartDocumentIsExact)
{
    const QByteArray expected =
        "{\n"
        "    \"application\": {\n"
        "        \"dark_theme\": false\n"
        "    },\n"
        "    \"global_settings\": {\n"
        "        \"autosave_path\": \"/home/u/Downloads/AutoSave\",\n"
        "        \"autosave_interval\": 5,\n"
        "        \"language\": \"Русский\",\n"
        "        \"_customized\": true\n"
        "    },\n"
        "    \"ui\": {}\n"
        "}";
    EXPECT_EQ(first_start_document(defaults()), expected);
}

TEST(SettingsDocument, FullDocumentKeyOrderAndForms)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.json");
    SettingsValues v = defaults();
    v.language = QStringLiteral("中國人");
    v.autosave_path = QStringLiteral("/tmp/Автосохранение");
    // The document goes through a real file because Python opens it by path below.
    write_file_atomically(path, settings_document(v, QStringLiteral("AAAA")));
    const QByteArray bytes = read_all(path);
    // Sizes keep their fractional part, non-ASCII stays as itself, indent 4.
    EXPECT_TRUE(bytes.contains("\"line_dash_length_mm\": 5.0,"));
    // The value is a whole number, but it must still be written as 10.0 and not 10, so that other
    // JSON readers see a float.
    EXPECT_TRUE(bytes.contains("\"dim_offset_from_object_mm\": 10.0,"));
    EXPECT_TRUE(bytes.contains("\"language\": \"中國人\""));
    EXPECT_TRUE(bytes.contains("Автосохранение"));
    EXPECT_FALSE(bytes.contains("\\u"));
    EXPECT_TRUE(bytes.startsWith("{\n    \"application\": {\n        \"dark_theme\": false"));

    // The object_pairs_hook hands back each JSON object as a list of pairs, so the printed keys
    // come in file order and a duplicate would show up. Where a lookup by name is needed, the
    // snippet turns that list into a dict.
    const QString keys = python_over(path, QStringLiteral(
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'),object_pairs_hook=lambda p:p)\n"
        "print('|'.join(k for k,_ in d))\n"
        "g=dict(d)['global_settings']\n"
        "print('|'.join(k for k,_ in g))\n"
        "print(dict(dict(d)['ui'])['toolbar_blocks_state'])\n"
        "print(type(dict(g)['point_size_mm']).__name__, type(dict(g)['autosave_interval']).__name__)\n"));
    const QStringList lines = keys.split('\n');
    // An ASSERT, because the lines below index into the list and would go out of range if the
    // snippet had failed.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "application|global_settings|ui");
    // The order is part of the format. A new setting has to be added here at the place where it is
    // written, with _customized staying last.
    EXPECT_EQ(lines[1],
              "autosave_path|autosave_interval|language|point_format|point_size_mm|point_color|line_type|"
              "line_width_mm|line_dash_length_mm|line_dash_length2_mm|line_dash_gap_mm|line_color|text_font|"
              "text_size_mm|text_bold|text_italic|text_underline|text_color|dim_arrow_style|dim_arrow_size_mm|"
              "dim_offset_from_object_mm|dim_extension_line_mm|dim_color|dim_angle_display|dim_value_precision|"
              "dim_text_font|dim_text_size_mm|dim_text_bold|dim_text_italic|dim_text_underline|dim_text_color|"
              "_customized");
    EXPECT_EQ(lines[2], "AAAA");
    // Python's json module yields float only for a number written with a fraction or exponent, so
    // this confirms 5.0-style sizes beside a plain integer interval.
    EXPECT_EQ(lines[3], "float int");
}

// An empty toolbar state leaves the ui section out altogether, unlike the first start document,
// which writes an empty one.
TEST(SettingsDocument, NoToolbarStateWritesNoUiSection)
{
    const QByteArray doc = settings_document(defaults(), QString());
    EXPECT_FALSE(doc.contains("\"ui\""));
    EXPECT_TRUE(doc.endsWith("\"_customized\": true\n    }\n}"));
}

// One row of the table: the input, whether reading it must throw, and a check of the results. The
// check also runs after an expected exception, so it can state what the values hold after a failed
// read.
struct ReadCase {
    const char* name;
    QByteArray document;
    std::function<void(const SettingsValues&, const SettingsReadOutcome&)> check;
    bool throws = false;
};

class SettingsRead : public ::testing::TestWithParam<int> {};

// Builds the whole table anew on each call, and cases are picked by index. Each name becomes part
// of a test name, so it must be unique and use only letters, digits and underscores.
static std::vector<ReadCase> read_cases()
{
    std::vector<ReadCase> c;
    c.push_back({"first_start", first_start_document(defaults()),
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     // The cursor size depends on the _customized mark: 24 when it is true, 50
                     // when it is absent or false, as the next two cases show.
                     EXPECT_EQ(o.cross_cursor_size, 24);
                     EXPECT_EQ(v.autosave_path, kDefaultAutosave);
                     EXPECT_EQ(v.autosave_interval, 5);
                     EXPECT_EQ(v.language, "Русский");
                     EXPECT_EQ(v.point_format, "point");
                     EXPECT_TRUE(o.pending_toolbar_state.isEmpty());
                 }});
    // Without the mark, language, autosave path and interval are ignored: 12 is given but the
    // interval stays 5. Drawing format keys such as line_type are still taken.
    c.push_back({"not_customized_keeps_format_only",
                 R"({"global_settings": {"language": "English", "line_type": "dashed",
                     "autosave_path": "/data/as", "autosave_interval": 12}})",
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     EXPECT_EQ(v.language, "Русский");
                     EXPECT_EQ(v.line_type, "dashed");
                     EXPECT_EQ(v.autosave_path, kDefaultAutosave);
                     EXPECT_EQ(v.autosave_interval, 5);
                     EXPECT_EQ(o.cross_cursor_size, 50);
                 }});
    // The key is present here, but its value 0 counts as false, so the result is the same as with
    // no key at all.
    c.push_back({"customized_false_counts_as_missing",
                 R"({"global_settings": {"language": "English", "_customized": 0}})",
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     EXPECT_EQ(v.language, "Русский");
                     EXPECT_EQ(o.cross_cursor_size, 50);
                 }});
    // One bad or unusual value per key, to show that each is repaired on its own and that none
    // makes the read throw or spoils its neighbours.
    c.push_back({"odd_values",
                 R"({"application": {"dark_theme": "yes"},
                     "global_settings": {"_customized": true, "autosave_path": "  AutoSave ",
                     "autosave_interval": 90, "language": "English",
                     "point_format": "square", "point_size_mm": 0.05, "point_color": "",
                     "line_type": "zigzag", "line_width_mm": "abc", "line_dash_length_mm": "7.5",
                     "line_dash_length2_mm": -3, "line_dash_gap_mm": null,
                     "line_color": "red", "text_color": "nocolour", "text_font": "",
                     "text_size_mm": true, "text_bold": 1, "text_italic": "", "text_underline": [0],
                     "dim_arrow_style": " thin_slash ", "dim_arrow_size_mm": 0, "dim_offset_from_object_mm": -4,
                     "dim_extension_line_mm": "x", "dim_color": "#ABCDEF", "dim_angle_display": " DMS ",
                     "dim_value_precision": "0.00000", "dim_text_font": "", "dim_text_size_mm": 0.01,
                     "dim_text_bold": "false", "dim_text_color": "blue", "unknown_key": 1},
                     "ui": {"toolbar_blocks_state": "QUJD"}})",
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     // Flags go by truthiness, not by type: the text "yes", the number 1 and the
                     // non-empty list [0] are true, while an empty text is false.
                     EXPECT_TRUE(v.dark_theme);
                     // The bare word AutoSave stands for the default folder. Surrounding spaces
                     // and letter case do not matter, as the lower-case "autosave" in a later case
                     // shows.
                     EXPECT_EQ(v.autosave_path, kDefaultAutosave);
                     // The interval is clamped to 1..60, so 90 becomes 60, and 0 becomes 1 in the
                     // next case.
                     EXPECT_EQ(v.autosave_interval, 60);
                     EXPECT_EQ(v.language, "English");
                     EXPECT_EQ(o.cross_cursor_size, 24);
                     EXPECT_EQ(v.point_format, "point");
                     // Sizes have a floor of 0.1: 0.05, -3, 0 and 0.01 all end there. The offset
                     // from the object may be zero, so its -4 becomes 0.0 instead.
                     EXPECT_DOUBLE_EQ(v.point_size_mm, 0.1);
                     EXPECT_EQ(v.point_color, "#000000");
                     EXPECT_EQ(v.line_type, "solid");
                     // A value that is not a number gives a result specific to its key: "abc"
                     // gives 0.1 here, null gives 1.0, true gives 2.0 and "x" gives 1.5. Numeric
                     // text is accepted, so "7.5" reads as 7.5.
                     EXPECT_DOUBLE_EQ(v.line_width_mm, 0.1);
                     EXPECT_DOUBLE_EQ(v.line_dash_length_mm, 7.5);
                     EXPECT_DOUBLE_EQ(v.line_dash_length2_mm, 0.1);
                     EXPECT_DOUBLE_EQ(v.line_dash_gap_mm, 1.0);
                     // Colours are normalized to lower-case #rrggbb: the name red becomes #ff0000
                     // and #ABCDEF becomes #abcdef. An unknown name such as "nocolour" falls back
                     // to black.
                     EXPECT_EQ(v.line_color, "#ff0000");
                     EXPECT_EQ(v.text_color, "#000000");
                     EXPECT_EQ(v.text_font, "Open Sans");
                     EXPECT_DOUBLE_EQ(v.text_size_mm, 2.0);
                     EXPECT_TRUE(v.text_bold);
                     EXPECT_FALSE(v.text_italic);
                     EXPECT_TRUE(v.text_underline);
                     // Choice values are trimmed before they are matched, and " DMS " is also
                     // lowered to dms. Anything outside the known choices falls back, as zigzag
                     // does to solid and 0.00000 to 0.00.
                     EXPECT_EQ(v.dim_arrow_style, "thin_slash");
                     EXPECT_DOUBLE_EQ(v.dim_arrow_size_mm, 0.1);
                     EXPECT_DOUBLE_EQ(v.dim_offset_from_object_mm, 0.0);
                     EXPECT_DOUBLE_EQ(v.dim_extension_line_mm, 1.5);
                     EXPECT_EQ(v.dim_color, "#abcdef");
                     EXPECT_EQ(v.dim_angle_display, "dms");
                     EXPECT_EQ(v.dim_value_precision, "0.00");
                     EXPECT_EQ(v.dim_text_font, "Open Sans");
                     EXPECT_DOUBLE_EQ(v.dim_text_size_mm, 0.1);
                     EXPECT_TRUE(v.dim_text_bold);  // a non-empty text is true
                     EXPECT_EQ(v.dim_text_color, "#0000ff");
                     EXPECT_EQ(o.pending_toolbar_state, "QUJD");
                 }});
    c.push_back({"interval_below_range_and_fraction",
                 R"({"global_settings": {"_customized": true, "autosave_interval": 0, "autosave_path": "/x"}})",
                 [](const SettingsValues& v, const SettingsReadOutcome&) {
                     EXPECT_EQ(v.autosave_interval, 1);
                     EXPECT_EQ(v.autosave_path, "/x");
                 }});
    c.push_back({"interval_fraction_and_empty_path",
                 R"({"global_settings": {"_customized": true, "autosave_interval": 2.5, "autosave_path": ""}})",
                 [](const SettingsValues& v, const SettingsReadOutcome&) {
                     // The fraction is not rounded up: 2.5 gives 2.
                     EXPECT_EQ(v.autosave_interval, 2);
                     EXPECT_EQ(v.autosave_path, kDefaultAutosave);
                 }});
    c.push_back({"interval_not_a_number_keeps_default",
                 R"({"global_settings": {"_customized": true, "autosave_interval": "soon", "autosave_path": "autosave"}})",
                 [](const SettingsValues& v, const SettingsReadOutcome&) {
                     // Text that is no number leaves the 5 from defaults() in place; it is not
                     // treated as 0, which would have been clamped to 1.
                     EXPECT_EQ(v.autosave_interval, 5);
                     EXPECT_EQ(v.autosave_path, kDefaultAutosave);
                 }});
    // The read throws, but the values passed in stay usable: they still hold the defaults the
    // caller put there.
    c.push_back({"not_json", "this is { not json",
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     EXPECT_EQ(v.line_type, "solid");
                     EXPECT_EQ(v.autosave_path, kDefaultAutosave);
                     EXPECT_EQ(o.cross_cursor_size, 24);
                 },
                 true});
    // This is valid JSON, so the parser alone would accept it; the refusal comes from requiring an
    // object at the top level.
    c.push_back({"top_level_array", "[1, 2]",
                 [](const SettingsValues& v, const SettingsReadOutcome&) { EXPECT_EQ(v.language, "Русский"); },
                 true});
    // The application section is read before the bad one is met, so dark_theme is already changed
    // when the exception leaves. Callers cannot assume that a failed read left the values
    // untouched.
    c.push_back({"section_not_object_keeps_what_was_read",
                 R"({"application": {"dark_theme": true}, "global_settings": 5})",
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     EXPECT_TRUE(v.dark_theme);
                     EXPECT_EQ(o.cross_cursor_size, 24);
                 },
                 true});
    // Unknown keys nested 300 levels deep, beside the keys read, at the top, in a
    // section and in the ui section: every key the program reads still counts.
    const QByteArray deep = QByteArray(300, '[') + QByteArray(300, ']');
    c.push_back({"deep_unknown_keys_cost_nothing_else",
                 "{\"junk\": " + deep + R"(, "application": {"dark_theme": true, "x": )" + deep +
                     R"(}, "global_settings": {"_customized": true, "language": "English", "deep": )" + deep +
                     R"(, "line_type": "dotted", "autosave_interval": 12}, "ui": {"toolbar_blocks_state": "QUJD", "y": )" +
                     deep + "}}",
                 [](const SettingsValues& v, const SettingsReadOutcome& o) {
                     EXPECT_TRUE(v.dark_theme);
                     EXPECT_EQ(v.language, "English");
                     EXPECT_EQ(v.line_type, "dotted");
                     EXPECT_EQ(v.autosave_interval, 12);
                     EXPECT_EQ(o.cross_cursor_size, 24);
                     EXPECT_EQ(o.pending_toolbar_state, "QUJD");
                 }});
    // The same deep nesting is refused when it stands in place of a section the program reads,
    // instead of under an unknown key. Only the exception matters, so the check is empty.
    c.push_back({"deep_section_refused", "{\"global_settings\": " + deep + "}",
                 [](const SettingsValues&, const SettingsReadOutcome&) {}, true});
    // The text after the UTF-8 byte order mark is well-formed JSON, so the case is about the three
    // leading bytes alone.
    c.push_back({"bom_refused", QByteArray("\xEF\xBB\xBF{}"),
                 [](const SettingsValues&, const SettingsReadOutcome&) {}, true});
    return c;
}

TEST_P(SettingsRead, Case)
{
    // The row is copied because read_cases() returns a temporary; a reference to its element would
    // dangle after this statement.
    const ReadCase rc = read_cases()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(rc.name);
    SettingsValues v = defaults();
    SettingsReadOutcome o;
    if (rc.throws)
        EXPECT_ANY_THROW(read_settings_document(rc.document, v, kDefaultAutosave, o));
    else
        EXPECT_NO_THROW(read_settings_document(rc.document, v, kDefaultAutosave, o));
    // Runs for both outcomes, so a throwing case also checks what was left in v and o.
    rc.check(v, o);
}

// The range follows the table's size, so a new push_back in read_cases() becomes a test of its own
// with no change here.
INSTANTIATE_TEST_SUITE_P(Table, SettingsRead, ::testing::Range(0, static_cast<int>(read_cases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(read_cases()[static_cast<std::size_t>(info.param)].name);
                         });

// The input has no _customized mark, yet the saved document does. The second read proves it by
// giving the cursor size 24, where an unmarked document gives 50. Unknown keys vanish because
// saving writes from the values alone.
TEST(SettingsDocument, SaveAfterReadDropsUnknownKeysAndMarksCustomized)
{
    SettingsValues v = defaults();
    SettingsReadOutcome o;
    read_settings_document(R"({"global_settings": {"line_type": "dotted", "mystery": 1}, "extra": {}})", v,
                           kDefaultAutosave, o);
    const QByteArray saved = settings_document(v, QString());
    EXPECT_FALSE(saved.contains("mystery"));
    EXPECT_FALSE(saved.contains("extra"));
    EXPECT_TRUE(saved.contains("\"line_type\": \"dotted\""));
    SettingsValues again = defaults();
    SettingsReadOutcome o2;
    read_settings_document(saved, again, kDefaultAutosave, o2);
    EXPECT_EQ(o2.cross_cursor_size, 24);
    EXPECT_EQ(again.line_type, "dotted");
}

// Compares the two written documents instead of single fields, so every key that is saved takes
// part. The target starts from defaults(), so a key that was not read back shows up only if its
// value here differs from the default; give a new setting a changed value in this test.
TEST(SettingsDocument, RoundTripKeepsEveryValue)
{
    SettingsValues v = defaults();
    v.dark_theme = true;
    v.autosave_interval = 17;
    v.language = "English";
    v.point_format = "filled-circle";
    v.point_size_mm = 0.7;
    v.line_type = "dash_dot";
    v.line_color = "#123456";
    v.text_font = "Liberation Serif";
    v.text_italic = true;
    v.dim_arrow_style = "thick_slash";
    v.dim_value_precision = "0.000";
    v.dim_text_underline = true;
    SettingsValues back = defaults();
    SettingsReadOutcome o;
    read_settings_document(settings_document(v, QString()), back, kDefaultAutosave, o);
    EXPECT_EQ(settings_document(back, QString()), settings_document(v, QString()));
}

TEST(SettingsLocation, FirstExistingCandidateWinsElseFirstCreatable)
{
    QTemporaryDir tmp;
    // No folder can be made below a regular file, whatever the user's rights, which makes this a
    // dependable way to get an unusable path.
    const QString blocker = tmp.filePath("blocker");
    write_all(blocker, "file, not a folder");
    SettingsLocations l;
    // The first two entries are unusable, the third can be created, and the fourth would work too
    // but comes later, so the order decides.
    l.candidate_folders = QStringList{QString(), blocker + "/sub", tmp.filePath("user/Teskar"), tmp.filePath("cwd")};
    // Nothing exists: the first folder that can be made is used, the file is not created.
    EXPECT_EQ(find_settings_file_path(l), tmp.filePath("user/Teskar/teskar_settings.json"));
    EXPECT_TRUE(QDir(tmp.filePath("user/Teskar")).exists());
    EXPECT_FALSE(QFile::exists(tmp.filePath("user/Teskar/teskar_settings.json")));
    // A later candidate holding the file wins over an earlier one without it.
    QDir().mkpath(tmp.filePath("cwd"));
    write_all(tmp.filePath("cwd/teskar_settings.json"), "{}");
    // user/Teskar exists by now and comes earlier, but it holds no settings file. An existing file
    // is therefore looked for in all candidates before any folder is chosen for a new one.
    EXPECT_EQ(find_settings_file_path(l), tmp.filePath("cwd/teskar_settings.json"));
    // No candidate usable at all: the bare name.
    SettingsLocations none;
    none.candidate_folders = QStringList{QString(), blocker + "/x"};
    // A bare name is relative, so it resolves against the working directory.
    EXPECT_EQ(find_settings_file_path(none), "teskar_settings.json");
}

TEST(SettingsLocation, EnsureWritesFirstStartOrFallsBack)
{
    QTemporaryDir tmp;
    SettingsLocations l;
    l.per_user_folder = tmp.filePath("peruser/Teskar");
    const QString planned = tmp.filePath("exe/teskar_settings.json");
    // The exe folder does not exist yet, so the call has to create it along with the file.
    EXPECT_EQ(ensure_settings_file_exists(planned, defaults(), l), planned);
    EXPECT_EQ(read_all(planned), first_start_document(defaults()));
    // An existing file is left alone.
    write_all(planned, "{\"kept\": 1}");
    EXPECT_EQ(ensure_settings_file_exists(planned, defaults(), l), planned);
    EXPECT_EQ(read_all(planned), QByteArray("{\"kept\": 1}"));

    const QString blocker = tmp.filePath("blocker");
    write_all(blocker, "x");
    const QString unwritable = blocker + "/teskar_settings.json";
    const QString fallback = tmp.filePath("peruser/Teskar/teskar_settings.json");
    // The planned path lies below a regular file and cannot be written, so the first start
    // document goes to the per-user folder, and the path returned is the one to use from then on.
    EXPECT_EQ(ensure_settings_file_exists(unwritable, defaults(), l), fallback);
    EXPECT_EQ(read_all(fallback), first_start_document(defaults()));

    SettingsLocations no_fallback;
    // With no per-user folder set, the planned path comes back although nothing could be written
    // there. A returned path is thus no proof that the file exists.
    EXPECT_EQ(ensure_settings_file_exists(unwritable, defaults(), no_fallback), unwritable);
}

TEST(SettingsLocation, DefaultsUseProgramFolderPerUserFolderAndWorkingDirectory)
{
    // An override still in force would be returned in place of the computed defaults that this
    // test is about.
    settings_locations_override().reset();
    const SettingsLocations l = settings_locations();
    // An ASSERT, since the entries are indexed right below.
    ASSERT_EQ(l.candidate_folders.size(), 3);
    EXPECT_EQ(l.candidate_folders[0], QCoreApplication::applicationDirPath());
    EXPECT_TRUE(l.candidate_folders[1].endsWith("/Teskar"));
    EXPECT_EQ(l.candidate_folders[1], l.per_user_folder);
    EXPECT_EQ(l.candidate_folders[2], QDir::currentPath());
    // The exact per-user folder is compared only when APPDATA is unset or empty; otherwise just
    // the /Teskar ending is checked.
    if (qEnvironmentVariableIsEmpty("APPDATA"))
        EXPECT_EQ(l.per_user_folder,
                  QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Teskar");
}

TEST(SettingsFile, FailedWriteLeavesNoPartialFileAndReportsIt)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath("teskar_settings.json");
    write_file_atomically(path, "old");
    // A folder standing where the file should be: the write fails, nothing is replaced.
    const QString dir_path = tmp.filePath("is_a_dir");
    QDir().mkpath(dir_path);
    EXPECT_ANY_THROW(write_file_atomically(dir_path, "new"));
    EXPECT_TRUE(QFileInfo(dir_path).isDir());
    // Here the parent is a regular file, so the failure comes from the folder part of the path,
    // not from the target itself.
    EXPECT_ANY_THROW(write_file_atomically(path + "/below_a_file", "new"));
    EXPECT_EQ(read_all(path), QByteArray("old"));
    // A successful write must also replace a file that already exists, not only create a new one.
    write_file_atomically(path, "new");
    EXPECT_EQ(read_all(path), QByteArray("new"));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);
}

// The folders are added from the least to the most preferred, so each step shows that the new one
// wins over what was there before. At the end both Загрузки and Downloads exist, and Downloads is
// taken.
TEST(SettingsDefaults, AutosaveFolderPrefersDownloadsThenZagruzki)
{
    QTemporaryDir tmp;
    EXPECT_EQ(default_autosave_folder(tmp.path()), tmp.path() + "/AutoSave");
    QDir(tmp.path()).mkdir("Загрузки");
    EXPECT_EQ(default_autosave_folder(tmp.path()), tmp.path() + "/Загрузки/AutoSave");
    QDir(tmp.path()).mkdir("Downloads");
    EXPECT_EQ(default_autosave_folder(tmp.path()), tmp.path() + "/Downloads/AutoSave");
    // The function only works out a path; creating the folder is left to whoever saves into it.
    EXPECT_FALSE(QDir(tmp.path() + "/Downloads/AutoSave").exists());
}
