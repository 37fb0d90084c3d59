// File > Save DXF: the document frame, the contour lines and their masked labels, the
// version prompt, and the boxes. Files are read back with ezdxf (Debian's python3) and
// opened with ogrinfo.
#include "app/errors.h"
#include "app/main_window.h"
#include "common/save_dialogs.h"
#include "common/test_support.h"
#include "export/dxf_export.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The temporary folder is declared before the window, so the window is destroyed first and the
// folder is deleted after it. The pointer s refers to an object handed over to the window and must
// not be used once that window is gone.
struct Session {
    QTemporaryDir dir;
    MainWindow w;
    SaveDialogs* s = nullptr;
    explicit Session(const QString& language = QStringLiteral("English"))
    {
        auto svc = std::make_unique<SaveDialogs>();
        // The raw pointer has to be taken before the move, because svc is empty afterwards.
        s = svc.get();
        w.set_dialogs(std::move(svc));
        w.language = language;
        w.project().project_name = QStringLiteral("Участок");
        // Name and folder together form the path the save dialog proposes, which
        // PromptCancelAndNoProject compares.
        w.project().project_folder = dir.path();
    }
    // Queues one file answer and one filter answer, then runs the menu command, which consumes
    // them. The returned path is the answer that was given, whether or not a file was written
    // there, so callers look at the recorded boxes to learn the outcome.
    QString save(const QString& filter, const QString& name = QStringLiteral("plan.dxf"))
    {
        const QString path = dir.filePath(name);
        s->file_answers.push_back(path);
        s->filter_answers.push_back(filter);
        w.menu_file_save_dxf();
        return path;
    }
};

// Runs the checking script on the file and parses its standard output as JSON. A failed run does
// not stop the caller: unparsable output becomes an empty object, and in that object an absent
// array also counts as empty. The exit code expectation is therefore what reports a broken run.
QJsonObject check(const QString& path)
{
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("dxf/check_dxf.py")), path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

bool have_ezdxf()
{
    // The static keeps the answer of the first call, so Python is probed once per test process and
    // not in every test.
    static const bool has = test_support::python_has_module(QStringLiteral("ezdxf"));
    return has;
}

// Keeps the order of the report, which the tests rely on when they index masks and texts. An empty
// type selects every entity.
QJsonArray entities_of(const QJsonObject& r, const QString& type = QString())
{
    QJsonArray out;
    for (const QJsonValue& v : r.value("entities").toArray())
        if (type.isEmpty() || v.toObject().value("type").toString() == type)
            out.append(v);
    return out;
}

// GDAL opens the file and finds the features (skipped without gdal-bin).
void expect_ogr_opens(const QString& path, int features = -1)
{
    const QString ogrinfo = QStandardPaths::findExecutable(QStringLiteral("ogrinfo"));
    if (ogrinfo.isEmpty())
        return;
    QProcess p;
    p.start(ogrinfo, {"-ro", "-al", "-so", path});
    // A fatal assertion returns from this helper only; the calling test goes on. A program that
    // cannot start also ends up here, since waiting for it yields false.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains("successful")) << out.toStdString();
    EXPECT_FALSE(QString::fromUtf8(p.readAllStandardError()).contains("ERROR"));
    // The default of -1 leaves the feature count unchecked.
    if (features >= 0)
        EXPECT_TRUE(out.contains(QStringLiteral("Feature Count: %1").arg(features))) << out.toStdString();
}

ElevationContour contour(double z, bool thick, std::vector<Polyline2D> polylines)
{
    ElevationContour c;
    c.elevation = z;
    c.thick = thick;
    c.polylines = std::move(polylines);
    return c;
}

// One segment running east from (e0, n0), so a distance along the line is simply x - e0. That
// makes the expected label positions easy to read off.
Polyline2D straight(double length, double e0 = 0.0, double n0 = 0.0)
{
    return {QPointF(e0, n0), QPointF(e0 + length, n0)};
}

// Two triangles over [e0, e1] x [n0, n1] with the planar height z = a * north + b.
ModelList<TinTriangle> planar_tin(double e0, double e1, double n0, double n1, double a, double b)
{
    // Callers think in (east, north), while make_point takes north first, so the lambda swaps
    // them. With a = 1 and b = 50, a corner at north 10 gets height 60 and one at north -10 gets
    // 40.
    auto p = [&](double e, double n) { return make_point(QString(), n, e, a * n + b); };
    const PointPtr sw = p(e0, n0), se = p(e1, n0), ne = p(e1, n1), nw = p(e0, n1);
    ModelList<TinTriangle> t;
    // Both triangles run counter-clockwise and share the diagonal from sw to ne, including the
    // point objects themselves, so together they cover the rectangle without a gap.
    t.push_back(TinTriangle{{sw, se, ne}});
    t.push_back(TinTriangle{{sw, ne, nw}});
    return t;
}

// Exports without a window or any dialog. The stage labels are collected only when the caller
// passes a list; otherwise the callback drops them.
DxfExportReport export_snapshot(const DxfExportSnapshot& snap, const QString& path,
                                dxf::Version v = dxf::Version::R2010, QStringList* labels = nullptr)
{
    return export_scene_to_dxf(snap, path, v, [labels](const QString& l) {
        if (labels)
            labels->append(l);
    });
}

TEST(DxfExportFrame, LineweightOfWidth)
{
    // Widths in millimetres become hundredths, moved to the nearest listed DXF value: 0.12 is 12,
    // which is 3 away from 9 and 1 away from 13, so 13 wins. Zero and negative widths end at the
    // smallest value 5, and 5.0 at the largest, 211. NaN and infinity take 13, so infinity is not
    // treated as a very thick line.
    struct Case { double mm; int lw; };
    for (const Case& c : {Case{0.0, 5}, Case{-1.0, 5}, Case{0.05, 5}, Case{0.06, 5}, Case{0.1, 9}, Case{0.12, 13},
                          Case{0.13, 13}, Case{0.15, 15}, Case{0.25, 25}, Case{0.3, 30}, Case{0.35, 35},
                          Case{0.55, 53}, Case{1.0, 100}, Case{1.1, 106}, Case{2.0, 200}, Case{5.0, 211},
                          Case{std::nan(""), 13}, Case{std::numeric_limits<double>::infinity(), 13}}) {
        EXPECT_EQ(_dxf_lineweight_from_mm(c.mm), c.lw) << c.mm;
    }
    // 45 lies exactly between 40 and 50, and the binary value of 0.45 may fall on either side, so
    // both neighbours are accepted.
    const int tie = _dxf_lineweight_from_mm(0.45);
    EXPECT_TRUE(tie == 40 || tie == 50) << tie;
}

TEST(DxfExportFrame, VersionOfFilterAndScale)
{
    // The words of the filter are translated, so the year is what has to decide the version in
    // each language. An empty filter means R2010.
    struct Case { const char* filter; dxf::Version v; };
    for (const Case& c : {Case{"DXF files 2000 (*.dxf)", dxf::Version::R2000},
                          Case{"DXF files 2010 (*.dxf)", dxf::Version::R2010}, Case{"", dxf::Version::R2010},
                          Case{"DXF 文件 2004 (*.dxf)", dxf::Version::R2004},
                          Case{"DXF файлы 2007 (*.dxf)", dxf::Version::R2007}}) {
        EXPECT_EQ(dxf_version_from_filter(QString::fromUtf8(c.filter)), c.v) << c.filter;
    }
    // Blanks around the number are tolerated. Text that is not a finite number, including "inf",
    // "nan" and the decimal comma in "0,5", falls back to 1000, so no such value reaches the label
    // sizes.
    struct Scale { const char* text; double s; };
    for (const Scale& c : {Scale{"500", 500.0}, Scale{" 2000 ", 2000.0}, Scale{"abc", 1000.0}, Scale{"", 1000.0},
                           Scale{"inf", 1000.0}, Scale{"nan", 1000.0}, Scale{"0,5", 1000.0}}) {
        EXPECT_EQ(dxf_survey_scale(QString::fromUtf8(c.text)), c.s) << c.text;
    }
}

TEST(DxfExportFrame, LabelTexts)
{
    // Heights are rounded to two decimals and trailing zeros after the point are dropped, while
    // the zero of "120" has to stay. The minus sign goes when the rounded value is zero: -0.004
    // gives "0", but -0.006 rounds to "-0.01".
    struct Case { double z; const char* text; };
    for (const Case& c : {Case{120.0, "120"}, Case{100.5, "100.5"}, Case{99.95, "99.95"}, Case{123.50, "123.5"},
                          Case{0.0, "0"}, Case{-0.0, "0"}, Case{-0.001, "0"}, Case{-0.004, "0"},
                          Case{-0.006, "-0.01"}, Case{-1.0, "-1"}, Case{-10.25, "-10.25"}}) {
        EXPECT_EQ(dxf_index_label_text(c.z), QString::fromUtf8(c.text)) << c.z;
    }
}

// An empty project through each filter: the version, the header, the table entries, an
// empty model space and the success box.
TEST(DxfSaveCommand, EmptyProjectInEveryVersion)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    struct Case { const char* language; const char* filter; const char* acadver; const char* title; const char* box; };
    const Case cases[] = {
        {"English", "DXF files 2000 (*.dxf)", "AC1015", "Save DXF", "File saved successfully:\n"},
        {"中國人", "DXF 文件 2004 (*.dxf)", "AC1018", "保存 DXF", "文件已成功保存：\n"},
        {"Русский", "DXF файлы 2007 (*.dxf)", "AC1021", "Сохранение DXF", "Файл успешно сохранён:\n"},
        {"English", "DXF files 2010 (*.dxf)", "AC1024", "Save DXF", "File saved successfully:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Session t(QString::fromUtf8(c.language));
        // A Cyrillic file name for the Russian case.
        const QString path = t.save(QString::fromUtf8(c.filter), t.w.language == "Русский"
                                                                     ? QStringLiteral("план.dxf")
                                                                     : QStringLiteral("plan.dxf"));
        // The message is evaluated only when the assertion fails, so last("critical") is not asked
        // for a box that never appeared. On failure the box text shows the cause.
        ASSERT_EQ(t.s->count("critical"), 0) << t.s->last("critical")->text.toStdString();
        ASSERT_EQ(t.s->count("information"), 1);
        EXPECT_EQ(t.s->last("information")->title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.s->last("information")->text, QString::fromUtf8(c.box) + path);
        EXPECT_TRUE(t.s->last("save")->has_parent);
        // The texts are passed to _tr in the order Russian, English, Chinese.
        EXPECT_EQ(t.w.statusBar->currentMessage(),
                  t.w._tr("DXF сохранён: ", "DXF saved: ", "DXF 已保存：") + path);

        const QJsonObject r = check(path);
        EXPECT_TRUE(r.value("strict_ok").toBool()) << r.value("strict_error").toString().toStdString();
        EXPECT_TRUE(r.value("audit_errors").toArray().isEmpty());
        EXPECT_TRUE(r.value("recover_errors").toArray().isEmpty());
        EXPECT_EQ(r.value("version").toString(), QString::fromLatin1(c.acadver));
        const QJsonObject header = r.value("header").toObject();
        // QJsonValue::toString() returns an empty string for a JSON number, so these comparisons
        // depend on the script writing header values as strings.
        EXPECT_EQ(header.value("$LWDISPLAY").toString(), "1");
        EXPECT_EQ(header.value("$ENDCAPS").toString(), "0");
        EXPECT_EQ(header.value("$JOINSTYLE").toString(), "0");
        EXPECT_TRUE(r.value("entities").toArray().isEmpty());

        const QJsonObject layers = r.value("layers").toObject();
        // ezdxf adds "Defpoints" itself when it loads a drawing without it.
        QStringList names = layers.keys();
        names.removeAll(QStringLiteral("Defpoints"));
        EXPECT_EQ(names.size(), 18) << "the 17 layers and layer 0: " << names.join(',').toStdString();
        // The expected colours and widths come from the program's own table, so this loop proves
        // that the table reached the file. The actual lineweight numbers are pinned separately in
        // LayerLineweightsAsListed.
        for (const DxfLayerRow& row : dxf_layer_table()) {
            const QJsonObject l = layers.value(QString::fromUtf8(row.name)).toObject();
            ASSERT_FALSE(l.isEmpty()) << row.name;
            EXPECT_EQ(l.value("color").toInt(), row.aci) << row.name;
            EXPECT_EQ(l.value("lineweight").toInt(), _dxf_lineweight_from_mm(row.width_mm)) << row.name;
            // isNull() is false for a missing key, so the script has to report an explicit null
            // for a layer without a true colour.
            EXPECT_TRUE(l.value("true_color").isNull()) << row.name;
        }
        const QJsonObject style = r.value("styles").toObject().value("TESKAR_TEXT").toObject();
        EXPECT_EQ(style.value("font").toString(), "tahoma.ttf");
        EXPECT_DOUBLE_EQ(style.value("oblique").toDouble(), 10.0);
        const QJsonObject dashed = r.value("linetypes").toObject().value("DASHED").toObject();
        EXPECT_EQ(dashed.value("description").toString(), "Dashed __ __");
        // In a DXF pattern a positive length is a dash and a negative one a gap: 12 drawn, 6 left
        // open.
        EXPECT_EQ(dashed.value("pattern").toArray(), QJsonArray({12.0, -6.0}));

        expect_ogr_opens(path);
    }
}

TEST(DxfExportFrame, LayerLineweightsAsListed)
{
    // Lists just the layers that differ from lineweight 9; a layer missing here is expected to
    // have 9.
    std::map<std::string, int> expected = {
        {"Elevation_points", 5}, {"Elevation_points_num", 5}, {"Elevation_points_hight", 5},
        {"Elevation_points_txt", 5}, {"Draw", 13}, {"Annotations", 13}, {"Index_contours", 30}, {"Relief", 25}};
    // The frame is built in memory and inspected there, so this test needs neither a file nor
    // ezdxf.
    DxfWriterState st(dxf::Version::R2010);
    build_dxf_document_frame(st);
    EXPECT_EQ(dxf_layer_table().size(), 17u);
    for (const DxfLayerRow& row : dxf_layer_table()) {
        const auto it = expected.find(row.name);
        EXPECT_EQ(st.doc.layer(row.name).lineweight, it == expected.end() ? 9 : it->second) << row.name;
    }
}

TEST(DxfSaveCommand, PromptCancelAndNoProject)
{
    Session t;
    // An empty path stands for a dialog the user cancelled. The one recorded call is then the save
    // dialog itself, with no box after it.
    t.s->file_answers.push_back(QString());
    t.w.menu_file_save_dxf();
    ASSERT_EQ(t.s->calls.size(), 1u) << "a cancelled dialog ends silently";
    EXPECT_EQ(t.s->calls[0].title, "Save DXF");
    EXPECT_EQ(t.s->proposed, QDir(t.dir.path()).filePath(QStringLiteral("Участок.dxf")));
    // The newest version comes first in the list, in line with R2010 being the version for an
    // empty filter.
    EXPECT_EQ(t.s->filters, "DXF files 2010 (*.dxf);;DXF files 2007 (*.dxf);;DXF files 2004 (*.dxf);;"
                            "DXF files 2000 (*.dxf)");
    EXPECT_TRUE(QDir(t.dir.path()).entryList(QDir::Files).isEmpty());

    Session none;
    // The session still has a project folder, so this name alone makes the command warn and stop
    // before the save dialog opens.
    none.w.project().project_name = QStringLiteral("Новый проект");
    none.w.menu_file_save_dxf();
    EXPECT_EQ(none.s->count("warning"), 1);
    EXPECT_EQ(none.s->count("save"), 0);
}

// Makes a folder refuse writes, also for root (immutable flag); false when it cannot.
bool make_read_only(const QString& folder)
{
    // Dropping the write permission is enough for an ordinary user. Root ignores the permission
    // bits, so the folder still reports itself writable and the immutable flag is tried next.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(folder).isWritable())
        return true;
    // A missing chattr, a file system without the flag and a refused call all give a nonzero
    // result, which callers treat as a reason to skip.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
        return false;
    return !QFileInfo(folder).isWritable();
}

void make_writable(const QString& folder)
{
    // The flag has to go first, because an immutable folder also refuses the permission change
    // that follows. The result is ignored, since the flag may never have been set.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(DxfSaveCommand, ReadOnlyFolderGivesThePermissionBox)
{
    struct Case { const char* language; const char* title; const char* text; };
    for (const Case& c : {Case{"English", "Error", "Failed to save DXF: No write permission for the selected folder."},
                          Case{"Русский", "Ошибка", "Не удалось сохранить DXF: Нет прав записи в выбранную папку."}}) {
        Session t(QString::fromUtf8(c.language));
        const QString ro = t.dir.filePath(QStringLiteral("ro"));
        ASSERT_TRUE(QDir(t.dir.path()).mkdir(QStringLiteral("ro")));
        if (!make_read_only(ro)) {
            // The permission bits may already have changed although the attempt failed. They are
            // restored before the skip leaves the test, so that the temporary folder can be
            // removed.
            make_writable(ro);
            GTEST_SKIP() << "cannot make a folder read-only here";
        }
        t.w.project().elevation_contours.push_back(contour(120.0, true, {straight(150.0)}));
        t.s->file_answers.push_back(QDir(ro).filePath(QStringLiteral("plan.dxf")));
        t.w.menu_file_save_dxf();
        // The state of the folder is recorded while it is still locked, and it is unlocked before
        // the first check on the results. A fatal assertion in between would leave a folder that
        // cannot be deleted.
        const bool exists = QFileInfo::exists(QDir(ro).filePath(QStringLiteral("plan.dxf")));
        // Hidden files are included so that a leftover temporary file would be noticed as well.
        const QStringList left = QDir(ro).entryList(QDir::Files | QDir::Hidden);
        make_writable(ro);
        EXPECT_FALSE(exists);
        EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
        ASSERT_EQ(t.s->count("critical"), 1);
        EXPECT_EQ(t.s->last("critical")->title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.s->last("critical")->text, QString::fromUtf8(c.text));
        EXPECT_EQ(t.s->count("information"), 0);
        EXPECT_TRUE(t.w.statusBar->currentMessage().startsWith(t.w._tr("Сохранение DXF...", "Saving DXF...", "")))
            << "no success text after a failure";
    }
}

// The busy dialog as the command sets it up, seen from inside the export.
TEST(DxfSaveCommand, ProgressDialogWhileExporting)
{
    Session t(QStringLiteral("中國人"));
    // Holds copies of the dialog's properties, because the dialog no longer exists when they are
    // checked. The start values differ from the expected ones, for instance -1 against 0 for min
    // and max, so a field that was never filled cannot pass.
    struct Seen {
        bool found = false;
        QString title, label;
        Qt::WindowModality modality = Qt::NonModal;
        int min = -1, max = -1, min_width = 0, min_duration = 0;
        bool visible = false;
    } seen;
    // A zero timer fires when events are next processed, which happens inside the export while the
    // dialog is up. It must be armed before save(), because that call returns only after the
    // export has ended.
    QTimer::singleShot(0, [&] {
        // Searching from the window also shows that the dialog belongs to it; a dialog without
        // that parent would not be found.
        if (auto* p = t.w.findChild<QProgressDialog*>()) {
            seen = {true, p->windowTitle(), p->labelText(), p->windowModality(), p->minimum(), p->maximum(),
                    p->minimumWidth(), p->minimumDuration(), p->isVisible()};
        }
    });
    t.save(QStringLiteral("DXF 文件 2010 (*.dxf)"));
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.title, "保存 DXF");
    EXPECT_EQ(seen.label, "正在保存 DXF…") << "the dialog's own label is shown before the first stage";
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    EXPECT_EQ(seen.min, 0);
    // Equal minimum and maximum of 0 put a QProgressDialog into its busy state, without a
    // percentage.
    EXPECT_EQ(seen.max, 0);
    EXPECT_EQ(seen.min_width, 450);
    EXPECT_EQ(seen.min_duration, 300);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(t.w.findChild<QProgressDialog*>(), nullptr) << "closed and gone after the export";
    EXPECT_EQ(t.s->count("information"), 1);
}

// A contour section failure ends the export: error box, and an existing file stays.
TEST(DxfSaveCommand, AbortingFailureKeepsTheExistingFile)
{
    Session t;
    const QString path = t.dir.filePath(QStringLiteral("plan.dxf"));
    {
        // The inner block closes the file, so "old" is on disk before the command runs.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // A contour height of NaN makes the contour section fail. Unlike a mask that cannot be
    // written, which is skipped and counted, this ends the whole export.
    t.w.project().elevation_contours.push_back(contour(std::nan(""), false, {straight(10.0)}));
    t.save(QStringLiteral("DXF files 2010 (*.dxf)"));
    ASSERT_EQ(t.s->count("critical"), 1);
    EXPECT_TRUE(t.s->last("critical")->text.startsWith("Failed to save DXF: ")) << t.s->last("critical")->text.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible()) << "the progress dialog is closed";
}

// The labels of a straight index contour without a TIN: positions, masks and attributes.
TEST(DxfContourLabels, StraightIndexContourWithoutTin)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    // Labels start 25 m from the beginning and repeat every 100 m: 300 m gives 25, 125 and 225, as
    // 325 would lie past the end. At 150 m the two labels keep 25 m from both ends. At 149 m that
    // no longer fits, and a single label sits in the middle, at 74.5.
    struct Case { double length; std::vector<double> at; const char* filter; };
    for (const Case& c : {Case{150.0, {25.0, 125.0}, "DXF files 2010 (*.dxf)"}, Case{149.0, {74.5}, "DXF files 2007 (*.dxf)"},
                          Case{300.0, {25.0, 125.0, 225.0}, "DXF files 2004 (*.dxf)"},
                          Case{150.0, {25.0, 125.0}, "DXF files 2000 (*.dxf)"}}) {
        SCOPED_TRACE(std::to_string(c.length) + " " + c.filter);
        const bool r2000 = QString::fromUtf8(c.filter).contains("2000");
        Session t;
        t.w.project().elevation_contours.push_back(contour(120.0, true, {straight(c.length)}));
        const QString path = t.save(QString::fromUtf8(c.filter));
        ASSERT_EQ(t.s->count("information"), 1);
        const QJsonObject r = check(path);
        EXPECT_TRUE(r.value("audit_errors").toArray().isEmpty());
        const QJsonArray all = entities_of(r);
        // One contour plus a mask and a text for each label: the 150 m line gives 1 + 2 * 2 = 5
        // entities.
        ASSERT_EQ(all.size(), 1 + 2 * static_cast<int>(c.at.size()));
        expect_ogr_opens(path);
        const QJsonObject line = all[0].toObject();
        EXPECT_EQ(line.value("type").toString(), "LWPOLYLINE");
        EXPECT_EQ(line.value("layer").toString(), "Index_contours");
        EXPECT_EQ(line.value("color").toInt(), 33);
        EXPECT_EQ(line.value("lineweight").toInt(), 30);
        EXPECT_DOUBLE_EQ(line.value("elevation").toDouble(), 120.0);
        EXPECT_FALSE(line.contains("true_color"));
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            // The mask comes directly before its text. In the reverse order the mask would be
            // drawn over the label it is meant to clear space for. For i = 1 the pair is at
            // indices 3 and 4.
            const QJsonObject mask = all[1 + 2 * int(i)].toObject();
            const QJsonObject text = all[2 + 2 * int(i)].toObject();
            ASSERT_EQ(mask.value("type").toString(), "WIPEOUT");
            ASSERT_EQ(text.value("type").toString(), "TEXT");
            EXPECT_EQ(mask.value("layer").toString(), "Index_contours");
            EXPECT_EQ(text.value("layer").toString(), "Index_contours");
            EXPECT_EQ(text.value("text").toString(), "120");
            // The label is 1.5 mm high on paper, which is 1.5 m at 1:1000; GeometryAndLayers gets
            // 0.75 m at 1:500.
            EXPECT_DOUBLE_EQ(text.value("height").toDouble(), 1.5);
            EXPECT_EQ(text.value("color").toInt(), 33);
            // The true colour packs red, green and blue into one integer, here 120, 72 and 0.
            if (r2000)
                EXPECT_FALSE(text.contains("true_color")) << "an R2000 file carries the ACI only";
            else
                EXPECT_EQ(text.value("true_color").toInt(), (120 << 16) | (72 << 8));
            EXPECT_EQ(text.value("style").toString(), "TESKAR_TEXT");
            EXPECT_DOUBLE_EQ(text.value("oblique").toDouble(), 10.0);
            EXPECT_DOUBLE_EQ(text.value("rotation").toDouble(), 0.0);
            EXPECT_EQ(text.value("halign").toInt(), 0);
            // Three characters: estimated width 2.7 m, mask 4.7 m by 1.7 m about P.
            const QJsonArray ins = text.value("insert").toArray();
            // The insertion point is the left end of the baseline, so half the estimated width is
            // subtracted: the label at 25 starts at 25 - 1.35 = 23.65. The baseline lies 0.35 of
            // the text height below the contour, 0.35 * 1.5 = 0.525.
            EXPECT_NEAR(ins[0].toDouble(), c.at[i] - 1.35, 1e-9);
            EXPECT_NEAR(ins[1].toDouble(), -0.525, 1e-9);
            // The clip points are reduced to their bounding box, so neither the starting corner
            // nor the direction matters. The start values give way to the first point read, and
            // with no points they would fail the checks below.
            double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
            for (const QJsonValue& v : mask.value("clip").toArray()) {
                x0 = std::min(x0, v.toArray()[0].toDouble());
                x1 = std::max(x1, v.toArray()[0].toDouble());
                y0 = std::min(y0, v.toArray()[1].toDouble());
                y1 = std::max(y1, v.toArray()[1].toDouble());
            }
            EXPECT_NEAR(x0, c.at[i] - 2.35, 1e-6);
            EXPECT_NEAR(x1, c.at[i] + 2.35, 1e-6);
            EXPECT_NEAR(y0, -0.85, 1e-6);
            EXPECT_NEAR(y1, 0.85, 1e-6);
        }
    }
}

// The TEXT records straight from our own reader, for cases that need no ezdxf.
std::vector<dxf::Entity> texts_of(const QString& path)
{
    // The entities are copied out, since the document they were read into ends with this function.
    const dxf::Document d = dxf::read(path);
    std::vector<dxf::Entity> out;
    for (const dxf::Entity& e : d.entities)
        if (e.type == "TEXT")
            out.push_back(e);
    return out;
}

// Uphill rule: the text's top faces the higher of the two samples beside the contour.
TEST(DxfContourLabels, TopFacesUphill)
{
    QTemporaryDir dir;
    struct Case { const char* what; bool westward; double a; double b; double rotation; };
    // Heights are a * north + b and the contour lies on north 0, so a = 1 raises the north side.
    // Going east, north is on the left and the text keeps the line's direction, 0. Going west,
    // that direction is 180 and north is on the right, so another half turn gives 360. Equal
    // samples do not count as a higher left side and turn the text, except when both are zero,
    // which reads like a contour without a surface.
    for (const Case& c : {Case{"left side higher", false, 1.0, 50.0, 0.0},
                          Case{"right side higher", false, -1.0, 50.0, 180.0},
                          Case{"equal non-zero heights", false, 0.0, 5.0, 180.0},
                          Case{"both samples zero", false, 0.0, 0.0, 0.0},
                          Case{"westward, north higher", true, 1.0, 50.0, 360.0},
                          Case{"westward, south higher", true, -1.0, 50.0, 180.0}}) {
        SCOPED_TRACE(c.what);
        DxfExportSnapshot snap;
        Polyline2D line = straight(150.0);
        if (c.westward)
            std::reverse(line.begin(), line.end());
        snap.elevation_contours.push_back(contour(50.0, true, {line}));
        // The surface reaches 10 m beyond the contour on every side, so samples taken close beside
        // the line fall inside a triangle.
        snap.tin_triangles = planar_tin(-10.0, 160.0, -10.0, 10.0, c.a, c.b);
        const QString path = dir.filePath(QStringLiteral("up.dxf"));
        const DxfExportReport rep = export_snapshot(snap, path);
        // The contour, two masks and two labels, and the two faces of the TIN.
        EXPECT_EQ(rep.created, 7u);
        EXPECT_TRUE(rep.skipped.empty());
        const std::vector<dxf::Entity> texts = texts_of(path);
        ASSERT_EQ(texts.size(), 2u);
        // Rotations are compared as written, without reducing them to one turn, so the 360 of the
        // westward case would not match 0.
        for (const dxf::Entity& e : texts)
            EXPECT_NEAR(e.rotation, c.rotation, 1e-9);
    }
}

// Ordinary and closed contours, smoothing passes, one-vertex polylines, scale 1:500.
TEST(DxfContourLines, GeometryAndLayers)
{
    QTemporaryDir dir;
    DxfExportSnapshot snap;
    snap.survey_scale = QStringLiteral("500");
    // Each pass over an open line keeps its two ends and puts two points on every segment, which
    // doubles the count: 3, 6, 12. The closed ring has 4 segments, which become 8 points plus the
    // repeated first one, 9, and then 16 + 1 = 17.
    snap.chaikin_iterations = 2;
    const Polyline2D bent = {QPointF(0, 0), QPointF(100, 0), QPointF(100, 100)};
    const Polyline2D ring = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10), QPointF(0, 0)};
    const double nan = std::nan("");
    // The second polyline has one vertex, and the third has a NaN in both vertices and so keeps
    // none. Both must drop out without stopping the export or the other lines of this contour.
    snap.elevation_contours.push_back(
        contour(10.5, false, {bent, {QPointF(5, 5)}, {QPointF(nan, 1), QPointF(2, nan)}, ring}));
    snap.elevation_contours.push_back(contour(20.0, true, {straight(150.0, 1000.0, 2000.0)}));
    const QString path = dir.filePath(QStringLiteral("lines.dxf"));
    const DxfExportReport rep = export_snapshot(snap, path);
    const dxf::Document d = dxf::read(path);
    // These pointers refer to elements of d.entities, so the document has to stay alive and
    // unchanged while they are used.
    std::vector<const dxf::Entity*> polys, texts;
    for (const dxf::Entity& e : d.entities) {
        if (e.type == "LWPOLYLINE")
            polys.push_back(&e);
        if (e.type == "TEXT")
            texts.push_back(&e);
    }
    ASSERT_EQ(polys.size(), 3u) << "polylines of fewer than two usable vertices are neither written nor labelled";
    EXPECT_EQ(polys[0]->layer, "Contour_line");
    EXPECT_EQ(polys[0]->lineweight, 25);
    EXPECT_EQ(polys[0]->color, 33);
    EXPECT_EQ(polys[0]->vertices.size(), 12u) << "two passes over an open three-point line";
    EXPECT_DOUBLE_EQ(polys[0]->vertices.front().x, 0.0);
    EXPECT_DOUBLE_EQ(polys[0]->vertices.back().y, 100.0);
    EXPECT_DOUBLE_EQ(polys[0]->elevation, 10.5);
    // The closed ring keeps its repeated first vertex and no closed flag.
    EXPECT_EQ(polys[1]->vertices.size(), 17u);
    EXPECT_DOUBLE_EQ(polys[1]->vertices.front().x, polys[1]->vertices.back().x);
    EXPECT_DOUBLE_EQ(polys[1]->vertices.front().y, polys[1]->vertices.back().y);
    // Bit 1 of the LWPOLYLINE flags means closed; here the repeated vertex closes the ring
    // instead.
    EXPECT_FALSE(polys[1]->flags & 1);
    EXPECT_EQ(polys[2]->layer, "Index_contours");
    // 1:500: labels 0.75 m high from 12.5 m every 50 m (12.5, 62.5, 112.5 on 150 m).
    ASSERT_EQ(texts.size(), 3u);
    // The label "20" has two characters, so its estimated width is 0.6 * 0.75 * 2 = 0.9. The first
    // text therefore starts at 1000 + 12.5 - 0.45 = 1012.05.
    const double w = 0.6 * 0.75 * 2;
    const double at[] = {12.5, 62.5, 112.5};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(texts[i]->extra().height, 0.75);
        EXPECT_NEAR(texts[i]->point.x, 1000.0 + at[i] - w / 2, 1e-9);
        EXPECT_NEAR(texts[i]->point.y, 2000.0 - 0.35 * 0.75, 1e-9);
    }
    // Three polylines, then a mask and a text for each of the three labels. The dropped polylines
    // are not counted as created.
    EXPECT_EQ(rep.created, 3u + 6u);
}

// Progress labels in stage order; line-sign stages stay English in Chinese, and sign
// stages appear only for families with entries.
TEST(DxfExportStages, LabelsInOrder)
{
    QTemporaryDir dir;
    DxfExportSnapshot snap;
    snap.language = QStringLiteral("中國人");
    // The family flags alone bring up the sign stages: this snapshot holds no sign records. Two
    // flags add two labels to the nine fixed stages.
    snap.point_sign_families[1] = true;
    snap.line_sign_families[4] = true;
    QStringList labels;
    export_snapshot(snap, dir.filePath(QStringLiteral("s.dxf")), dxf::Version::R2010, &labels);
    EXPECT_EQ(labels, QStringList({"正在初始化 DXF…", "正在導出等高線…", "正在導出填充…", "正在導出線條和文本…",
                                   "正在導出地質符號…", "Exporting linear railway symbols...", "正在導出 TIN 三角形…",
                                   "正在導出表面輪廓…", "正在導出點…", "正在導出高程標記…", "正在保存文件…"}));
    snap.language = QStringLiteral("Русский");
    snap.point_sign_families = {};
    snap.line_sign_families = {};
    // The callback appends, so labels of the first export would otherwise remain in the list.
    labels.clear();
    export_snapshot(snap, dir.filePath(QStringLiteral("r.dxf")), dxf::Version::R2010, &labels);
    EXPECT_EQ(labels.size(), 9);
    EXPECT_EQ(labels.front(), "Инициализация DXF...");
    EXPECT_EQ(labels.back(), "Сохранение файла...");
}

// A label whose mask cannot be written (no area left at this magnitude) is counted,
// logged and told in the success box; its text is still written.
TEST(DxfSaveCommand, SkippedObjectsAreCountedAndLogged)
{
    Session t;
    // The log is expected in the current directory, so the test moves into its temporary folder.
    // It moves back before the result checks, so that a failed assertion cannot leave later tests
    // in a deleted folder.
    const QString old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(t.dir.path()));
    // The variable applies to the whole process, so it is set just around this one save.
    qputenv("TSK_DEBUG_IO", "1");
    // Near 1e20 neighbouring doubles are 16384 apart, so adding or subtracting a mask's half size
    // of a metre or two changes nothing and its corners share one x. The line is 100 m long, too
    // short for two labels, so exactly one mask is skipped.
    t.w.project().elevation_contours.push_back(contour(120.0, true, {{QPointF(1e20, 0.0), QPointF(1e20, 100.0)}}));
    const QString path = t.save(QStringLiteral("DXF files 2010 (*.dxf)"));
    qunsetenv("TSK_DEBUG_IO");
    QFile log(t.dir.filePath(QStringLiteral("edgeflip_debug.log")));
    const bool log_open = log.open(QIODevice::ReadOnly);
    const QString logged = QString::fromUtf8(log.readAll());
    QDir::setCurrent(old_cwd);
    ASSERT_EQ(t.s->count("information"), 1);
    EXPECT_EQ(t.s->last("information")->text,
              "File saved successfully:\n" + path + "\n\nObjects that could not be exported: 1 (details in the log).");
    ASSERT_TRUE(log_open);
    EXPECT_TRUE(logged.contains("[DXF][SKIP] index-contour labels: mask of \"120\"")) << logged.toStdString();
    const std::vector<dxf::Entity> texts = texts_of(path);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].extra().text, "120");
}

// Events processed for the progress dialog neither reach the model being written nor
// fire the autosave; the autosave timer runs again afterwards.
// The box shows the chosen path as typed, "%1" and "%2" included, and the skipped count.
TEST(DxfSaveCommand, PercentPlacesInThePathAreShownAsTyped)
{
    Session t;
    const QString old_cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(t.dir.path()));
    // The skipped mask brings the count into the message, so both the path and a number have to be
    // filled in.
    t.w.project().elevation_contours.push_back(contour(120.0, true, {{QPointF(1e20, 0.0), QPointF(1e20, 100.0)}}));
    // If the box text were built by chained arg() calls, the "%1" inside an already inserted path
    // would be taken for the next place and replaced by the count.
    const QString path = t.save(QStringLiteral("DXF files 2010 (*.dxf)"), QStringLiteral("odd%1name%2{}.dxf"));
    QDir::setCurrent(old_cwd);
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(t.s->count("information"), 1);
    EXPECT_EQ(t.s->last("information")->text,
              "File saved successfully:\n" + path + "\n\nObjects that could not be exported: 1 (details in the log).");
}

TEST(DxfSaveCommand, ExportsASnapshotAndHoldsTheAutosave)
{
    Session t;
    t.w.project().elevation_contours.push_back(contour(120.0, true, {straight(150.0)}));
    ASSERT_NE(t.w.autosave_timer, nullptr);
    int fired = 0;
    QObject::connect(t.w.autosave_timer, &QTimer::timeout, [&] { ++fired; });
    t.w.autosave_path = t.dir.filePath(QStringLiteral("autosave.json"));
    // With an interval of 0 the timer would fire whenever events are processed, so a count of zero
    // afterwards shows that the export held it back.
    t.w.autosave_timer->start(0);
    // Empties the model while the export is processing events. The file still has to contain the
    // contour, which works only if the data was copied beforehand.
    QTimer::singleShot(0, [&] { t.w.project().elevation_contours.clear(); });
    // Declared after the session, so it is destroyed before the window that is its parent, and the
    // window does not delete it a second time.
    QProgressDialog progress(&t.w);
    const QString path = t.dir.filePath(QStringLiteral("snap.dxf"));
    const DxfExportReport rep = t.w._export_scene_to_dxf(path, QStringLiteral("R2004"), &progress);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(t.w.autosave_timer->isActive());
    EXPECT_TRUE(t.w.project().elevation_contours.empty()) << "the model change did run meanwhile";
    // The contour and two pairs of mask and text, although the project itself is empty by now.
    EXPECT_EQ(rep.created, 5u);
    EXPECT_EQ(progress.labelText(), "Saving file...");
    const dxf::Document d = dxf::read(path);
    EXPECT_EQ(d.entities.size(), 5u);
    // Stopped here because processEvents() further down would otherwise let the autosave run.
    t.w.autosave_timer->stop();
    // Without a dialog (the KML export's call) no events are processed at all.
    bool ran = false;
    // The flag must stay false through the export and turn true at processEvents(). The second
    // half shows that the timer was pending all along and would have fired if events had been
    // processed.
    QTimer::singleShot(0, [&] { ran = true; });
    t.w._export_scene_to_dxf(path);
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
    // A version name the exporter does not know is refused with an exception and does not fall
    // back to R2010, unlike an empty file filter.
    EXPECT_THROW(t.w._export_scene_to_dxf(path, QStringLiteral("R12")), DataError);
}

} // namespace

// The command writes the project document's drawing, points and surface with the
// window's point format, and elements keep their identity for their style overrides.
TEST(DxfSaveCommand, WritesTheProjectModel)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    Session t;
    Project& p = t.w.project();
    auto line = std::make_shared<DrawElement>(
        QStringLiteral("line"), DataMap{{"p1", DataValue::pair(0.0, 0.0)}, {"p2", DataValue::pair(10.0, 0.0)}});
    p.draw_elements.push_back(line);
    // The override is found through the element's uid. If the exported copy of the line were given
    // a new uid, the red colour would be lost.
    p.scene_object_style_overrides.set(SceneObjectKey{QStringLiteral("draw"), {qint64(line->uid)}},
                                       DataMap{{"color", DataList{DataValue(255), DataValue(0), DataValue(0)}}});
    // North comes first, then east, then the height.
    p.points.push_back(make_point(QStringLiteral("1"), 5300000.0, 6400000.0, 101.5));
    t.w.point_format = QStringLiteral("filled-circle");
    t.w.point_size_mm = 1.0;
    const QJsonObject r = check(t.save(QStringLiteral("DXF files 2010 (*.dxf)")));
    EXPECT_TRUE(r.value("audit_errors").toArray().isEmpty());
    QStringList kinds;
    for (const QJsonValue& v : entities_of(r))
        kinds << v.toObject().value("type").toString() + "@" + v.toObject().value("layer").toString();
    // The order is that of writing: the drawing before the points, and within a point the outline,
    // its fill, the number and the height. The filled format is what adds the HATCH to the CIRCLE.
    EXPECT_EQ(kinds, (QStringList{"LWPOLYLINE@Draw", "CIRCLE@Elevation_points", "HATCH@Elevation_points",
                                  "TEXT@Elevation_points_num", "TEXT@Elevation_points_hight"}));
    const QJsonObject drawn = entities_of(r, "LWPOLYLINE")[0].toObject();
    // Pure red has an exact index colour, 1, and is written as a true colour too.
    EXPECT_EQ(drawn.value("color").toInt(), 1);
    EXPECT_EQ(drawn.value("true_color").toInt(), 0xFF0000);
    // The symbol size is a diameter: 1.0 mm on paper is 1 m at 1:1000, so the radius is 0.5.
    EXPECT_NEAR(entities_of(r, "CIRCLE")[0].toObject().value("radius").toDouble(), 0.5, 1e-12);
}

// The signs of the project document reach the file on their family layers.
TEST(DxfSaveCommand, WritesTheProjectSigns)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    Session t;
    LineSignRecord r;
    r.block_name = QStringLiteral("водопровод наземный");
    r.vertices = {{QString(), 0.0, 0.0}, {QString(), 200.0, 0.0}};
    t.w.project().lines_networks_symbols.push_back(r);
    QProgressDialog progress(&t.w);
    const QString path = t.dir.filePath(QStringLiteral("signs.dxf"));
    const DxfExportReport rep = t.w._export_scene_to_dxf(path, QStringLiteral("R2010"), &progress);
    EXPECT_EQ(progress.labelText(), "Saving file...");
    // A line sign counts as one created object even though it is written as five entities, the
    // three lines and two letters checked below. Contour labels differ, with mask and text counted
    // separately.
    EXPECT_EQ(rep.created, 1u);
    const QJsonObject res = check(path);
    int lines = 0, letters = 0;
    for (const QJsonValue& v : entities_of(res)) {
        const QJsonObject e = v.toObject();
        EXPECT_EQ(e.value("layer").toString(), "Utility networks lines");
        // The comparison adds 1 for a match and 0 otherwise.
        lines += e.value("type").toString() == "LINE";
        letters += e.value("type").toString() == "TEXT";
    }
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(letters, 2);
}
