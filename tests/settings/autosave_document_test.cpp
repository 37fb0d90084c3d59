// The autosave document (keys, order, forms), its file name, and where it is written.
#include "app/autosave_document.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Checks the autosave document byte by byte and as Python's json module reads it, then the file
// name made from the project name and the writing to disk. A header with the project's settings, a
// list of points and a creation time go in; the time is passed as text, so the expected output is
// the same on each run. The helper fills the header with fixed settings, leaving the project name
// to each test. Writing returns the path of the file, and failures arrive as exceptions.
AutosaveHeader header(const QString& name)
{
    return AutosaveHeader{name, "/projects/site", "500", "0.5", "5", "МСК-50", ""};
}

} // namespace

TEST(AutosaveDocument, KeysInOrderAndPointsReadBackByPython)
{
    QTemporaryDir tmp;
    // Both fractions, .125 and .5, are exact in binary, so the digits Python prints can be
    // compared as text.
    std::vector<PointPtr> pts{make_point("1", 7000000.125, 500000.5, 150.0, "Опора"), make_point("2", 1.0, 2.0, 3.0)};
    const QString path = write_autosave(tmp.path(), header("Участок 5"), pts, "2026-05-26T14:03:07.123456");
    EXPECT_EQ(path, tmp.filePath("Участок 5.js$"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains("\"annotation\": \"Опора\""));
    // Cyrillic text must stand in the file as UTF-8, not as escape sequences.
    EXPECT_FALSE(bytes.contains("\\u"));
    EXPECT_TRUE(bytes.startsWith("{\n    \"name\": \"Участок 5\",\n    \"folder\""));

    QString out, err;
    // The object_pairs_hook keeps each JSON object as a list of pairs, so the script sees the keys
    // in file order before it builds a dict. The test with "is True" tells a JSON true from the
    // number 1.
    const int rc = test_support::run_python(
        {"-c",
         "import json,sys\n"
         "d=json.load(open(sys.argv[1],encoding='utf-8'),object_pairs_hook=lambda p:p)\n"
         "print('|'.join(k for k,_ in d))\n"
         "m=dict(d)\n"
         "print('|'.join(k for k,_ in m['points'][0]))\n"
         "p=dict(m['points'][0])\n"
         "print(repr(p['north']), repr(p['east']), repr(p['height']), m['autosave'] is True, m['created'])\n"
         "print(len(m['points']), repr(m['msk_prj']), m['survey_scale'])\n",
         path},
        &out, &err);
    ASSERT_EQ(rc, 0) << err.toStdString();
    const QStringList lines = out.trimmed().split('\n');
    // The script prints four lines; the checks below index them, so a different count has to stop
    // the test here.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "name|folder|survey_scale|contour_height|thick_contour_step|msk_name|msk_prj|points|created|"
                        "autosave");
    EXPECT_EQ(lines[1], "name|north|east|height|annotation");
    EXPECT_EQ(lines[2], "7000000.125 500000.5 150.0 True 2026-05-26T14:03:07.123456");
    // Two points, an empty msk_prj written as an empty string and not as null, and the survey
    // scale.
    EXPECT_EQ(lines[3], "2 '' 500");
}

TEST(AutosaveDocument, EmptyProjectWritesEmptyFolderAndPoints)
{
    AutosaveHeader h = header("Пусто");
    // The helper fills in a folder, so it is cleared here to stand for a project without one.
    h.folder.clear();
    const QByteArray doc = autosave_document(h, {}, "2026-01-01T00:00:00");
    EXPECT_TRUE(doc.contains("\"folder\": \"\""));
    EXPECT_TRUE(doc.contains("\"points\": []"));
}

// Pins the whole text, with four-space indents and no newline at the end. Whole numbers keep their
// ".0", and a missing height is written as NaN, which strict JSON does not have but Python's json
// module reads.
TEST(AutosaveDocument, ExactLayout)
{
    const AutosaveHeader h{"P", "", "1000", "0.5", "5", "", ""};
    auto p = make_point("A1", 5.0, 6.25, std::nan(""), "");
    const QByteArray expected =
        "{\n"
        "    \"name\": \"P\",\n"
        "    \"folder\": \"\",\n"
        "    \"survey_scale\": \"1000\",\n"
        "    \"contour_height\": \"0.5\",\n"
        "    \"thick_contour_step\": \"5\",\n"
        "    \"msk_name\": \"\",\n"
        "    \"msk_prj\": \"\",\n"
        "    \"points\": [\n"
        "        {\n"
        "            \"name\": \"A1\",\n"
        "            \"north\": 5.0,\n"
        "            \"east\": 6.25,\n"
        "            \"height\": NaN,\n"
        "            \"annotation\": \"\"\n"
        "        }\n"
        "    ],\n"
        "    \"created\": \"2026-05-26T14:03:07\",\n"
        "    \"autosave\": true\n"
        "}";
    // The null entry in the list is skipped: the points array holds A1 alone.
    EXPECT_EQ(autosave_document(h, {p, nullptr}, "2026-05-26T14:03:07"), expected);
}

// The second argument is microseconds, padded to six digits: 42 becomes .000042. At 0 the fraction
// is left out altogether, as Python's isoformat does.
TEST(AutosaveDocument, CreatedForm)
{
    const QDateTime t(QDate(2026, 5, 26), QTime(14, 3, 7));
    EXPECT_EQ(autosave_created_text(t, 123456), "2026-05-26T14:03:07.123456");
    EXPECT_EQ(autosave_created_text(t, 42), "2026-05-26T14:03:07.000042");
    EXPECT_EQ(autosave_created_text(t, 0), "2026-05-26T14:03:07");
    // The fraction is optional because a write can fall on microsecond 0.
    const QRegularExpression form("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d{6})?$");
    const QString now = autosave_created_now();
    EXPECT_TRUE(form.match(now).hasMatch()) << now.toStdString();
    // Local time of the write, not UTC.
    EXPECT_TRUE(now.startsWith(QDateTime::currentDateTime().toString("yyyy-MM-dd")));
}

TEST(AutosaveDocument, FileNameStaysInsideTheFolder)
{
    // Separators, reserved characters and control characters become "_", and so does each pair of
    // dots: "../../etc/passwd" gives four underscores before "etc". A single dot stays, as in
    // "v1.2", and a blank name becomes "_".
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"Участок 5", "Участок 5.js$"},
        {"../../etc/passwd", "____etc_passwd.js$"},
        {"a\\b/c", "a_b_c.js$"},
        {"..", "_.js$"},
        {"x:y*z?\"<>|", "x_y_z_____.js$"},
        {"tab\there", "tab_here.js$"},
        {"v1.2", "v1.2.js$"},
        {"   ", "_.js$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(autosave_file_name(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;

    QTemporaryDir tmp;
    const QString folder = tmp.filePath("as");
    // Taken as it stands, this name would put the file one level up, in the temporary folder
    // itself, which is where the last check looks.
    const QString path = write_autosave(folder, header("../escape"), {}, "2026-01-01T00:00:00");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath());
    EXPECT_FALSE(QFile::exists(tmp.filePath("escape.js$")));
}

TEST(AutosaveDocument, CreatesMissingFolderAndReplacesEarlierCopy)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("Downloads/AutoSave/deep");
    write_autosave(folder, header("P"), {make_point("1", 1, 2, 3)}, "2026-01-01T00:00:00");
    const QString path = write_autosave(folder, header("P"), {}, "2026-01-01T00:00:01");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\"points\": []"));
    // One file left shows that the second write took the first one's place.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
}

TEST(AutosaveDocument, FailuresThrow)
{
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where a parent folder is needed, so the folder cannot be created.
    EXPECT_ANY_THROW(write_autosave(tmp.filePath("blocker/sub"), header("P"), {}, "x"));
    // An empty folder name is an error and does not mean the current directory.
    EXPECT_ANY_THROW(write_autosave(QString(), header("P"), {}, "x"));
    EXPECT_FALSE(autosave_applies("Новый проект"));
    EXPECT_FALSE(autosave_applies(""));
    // Only the exact default project name is excluded, not names that begin with it.
    EXPECT_TRUE(autosave_applies("Новый проект 2"));
}
