#include "project/project_document.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

using namespace project;

namespace {

// Names that take every branch of the string layout: plain, Cyrillic, escapes and
// control characters, characters past the BMP, a stray surrogate half, U+FFFF.
QString odd_name(int i)
{
    switch (i % 7) {
    case 0: return QString::number(i);
    case 1: return QStringLiteral("Пункт %1").arg(i);
    case 2: return QStringLiteral("a\"b\\c\n\t\x01\x1f/%1").arg(i);
    case 3: return QString::fromUtf8("\xF0\x9F\x8C\xB2 ель ") + QString::number(i);
    case 4: return QString(QChar(0xD800)) + QString::number(i);
    case 5: return QString(QChar(0xFFFF)) + QChar(0x7F) + QChar(0x800) + QChar(0x7FF);
    default: return QString();
    }
}

// A grid site whose points vary in every optional field, with a TIN that also names
// points missing from the list.
ProjectModel varied_site(int side, bool with_tin)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ProjectModel m;
    m.header.name = QStringLiteral("Участок");
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int i = r * side + c;
            auto p = make_point(odd_name(i), 6100000.0 + r * 0.7 + 1e-9 * i, 2400000.0 + c * 0.3, 150.0 + 0.01 * i);
            if (i % 5 == 0)
                p->annotation = QStringLiteral("колодец \"%1\"").arg(i);
            if (i % 11 == 0)
                p->point_format = QStringLiteral("circle");
            if (i % 13 == 0)
                p->point_size_mm = 0.1 * i;
            if (i % 17 == 0)
                p->point_color = QStringLiteral("#ff00%1").arg(i % 100, 2, 10, QLatin1Char('0'));
            if (i % 3 == 0)
                p->situational = (i % 2 == 0);
            if (i % 97 == 0)
                p->north = nan;
            if (i % 101 == 0)
                p->height = (i % 2 ? inf : -inf);
            if (i % 103 == 0)
                p->east = -0.0;
            m.points.push_back(p);
        }
    m.points.push_back(m.points[static_cast<std::size_t>(side)]); // listed twice
    m.boundaries = {{m.points[0], m.points[1], m.points[static_cast<std::size_t>(side)]}};
    if (with_tin) {
        auto at = [&](int r, int c) { return m.points[static_cast<std::size_t>(r * side + c)]; };
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                m.tin_triangles.push_back(TinTriangle{{at(r, c), at(r, c + 1), at(r + 1, c + 1)}});
                if ((r + c) % 9 == 0) {
                    auto ghost = make_point(QStringLiteral("вне списка %1").arg(r), nan, c * 1.0, 0.0, "x\ty");
                    m.tin_triangles.push_back(TinTriangle{{ghost, at(r + 1, c + 1), ghost}});
                } else {
                    m.tin_triangles.push_back(TinTriangle{{at(r, c), at(r + 1, c + 1), at(r + 1, c)}});
                }
            }
    }
    ElevationContour ec;
    ec.elevation = 150.5;
    ec.polylines = {{QPointF(1.0, 2.0), QPointF(3.0, 4.0)}};
    m.elevation_contours = {ec};
    return m;
}

// Contour levels of every shape: several polylines, a polyline longer than a run of
// the parallel layout, an empty polyline, a level without polylines, odd numbers.
std::vector<ElevationContour> varied_contours()
{
    std::vector<ElevationContour> out;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < 7; ++k) {
        ElevationContour c;
        c.elevation = k == 3 ? -0.0 : 100.0 + 0.5 * k;
        c.thick = k % 2 == 0;
        if (k == 2)
            c.polylines = {};
        else if (k == 4)
            c.polylines = {{}, {QPointF(nan, 1e300)}, {}};
        else
            for (int j = 0; j < k + 1; ++j) {
                Polyline2D line;
                const int n = k == 5 && j == 1 ? 9000 : 3 + j;
                for (int i = 0; i < n; ++i)
                    line.emplace_back(2400000.123 + i * 0.37, 6100000.0 - j * 1.1 - i / 3.0);
                c.polylines.push_back(std::move(line));
            }
        out.push_back(std::move(c));
    }
    return out;
}

ProjectModel ghosts_only()
{
    ProjectModel m;
    for (int i = 0; i < 50; ++i)
        m.tin_triangles.push_back(TinTriangle{{make_point(odd_name(i), i, 1.0, 2.0), make_point("b", 0.5, i, 3.0),
                                               make_point(odd_name(i + 3), 1.0, 2.0, i * 0.25)}});
    return m;
}

// The models every layout is held to: a TIN with points of every kind, points alone,
// a TIN of points missing from the list, nothing, contour levels of every shape.
struct WriterCase {
    const char* what;
    ProjectModel model;
};

std::vector<WriterCase> writer_cases()
{
    std::vector<WriterCase> out;
    out.push_back({"grid with TIN", varied_site(24, true)});
    out.push_back({"points only", varied_site(15, false)});
    out.push_back({"TIN of unlisted points only", ghosts_only()});
    out.push_back({"empty", ProjectModel{}});
    ProjectModel m = varied_site(4, true);
    m.elevation_contours = varied_contours();
    out.push_back({"contour levels", std::move(m)});
    return out;
}

// A device that takes `room` bytes and refuses everything after.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 room) : room_(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 n) override
    {
        if (n > room_)
            return -1;
        room_ -= n;
        return n;
    }

private:
    qint64 room_;
};

// Where two texts part, with a little of each around it; empty when they are equal.
std::string difference(const QByteArray& got, const QByteArray& want)
{
    int i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    if (i == got.size() && i == want.size())
        return std::string();
    const int from = std::max(0, i - 40);
    return "at byte " + std::to_string(i) + ": got ..." + got.mid(from, 80).toStdString() + "... want ..." +
           want.mid(from, 80).toStdString() + "...";
}

struct Knobs {
    std::size_t threshold, chunk;
};

// Runs f with the parallel layout's knobs set, restoring them afterwards.
void with_knobs(Knobs k, const std::function<void()>& f)
{
    const Knobs saved{parallel_write_threshold_items, parallel_write_chunk_bytes};
    parallel_write_threshold_items = k.threshold;
    parallel_write_chunk_bytes = k.chunk;
    f();
    parallel_write_threshold_items = saved.threshold;
    parallel_write_chunk_bytes = saved.chunk;
}

} // namespace

TEST(ProjectWriter, ParallelLayoutGivesTheBytesOfThePlainOne)
{
    const std::vector<WriterCase> cases = writer_cases();
    // Chunks from one record each up to several hundred: the ring of buffers is reused
    // many times over, and an oversized record grows its buffer.
    const std::size_t chunks[] = {1, 700, 64 * 1024};
    for (const WriterCase& c : cases)
        for (WriteForm form : {WriteForm::Save, WriteForm::SaveAs}) {
            QByteArray plain;
            with_knobs({std::size_t(-1), 1u << 20}, [&] { plain = write_project_document(c.model, form, "2026-01-02"); });
            ASSERT_FALSE(plain.isEmpty());
            for (std::size_t chunk : chunks)
                with_knobs({0, chunk}, [&] {
                    EXPECT_EQ(difference(write_project_document(c.model, form, "2026-01-02"), plain), "")
                        << c.what << ", chunk " << chunk;
                    QBuffer buf;
                    buf.open(QIODevice::WriteOnly);
                    ASSERT_TRUE(write_project_document(c.model, form, "2026-01-02", buf));
                    EXPECT_EQ(difference(buf.data(), plain), "") << c.what << " streamed, chunk " << chunk;
                });
        }
}

TEST(ProjectWriter, RecordsLargerThanAWorkerBlockAreLaidOutWhole)
{
    // Names far longer than the workers' 1 MB text blocks, next to ordinary ones: each
    // long vertex text needs a block of its own and the next one must not run past it.
    ProjectModel m = varied_site(6, true);
    for (std::size_t i = 0; i < m.points.size(); i += 5)
        m.points[i]->name = QString(400000 + static_cast<int>(i), QChar(0x0416)); // two bytes each
    QByteArray plain;
    with_knobs({std::size_t(-1), 1u << 20}, [&] { plain = write_project_document(m, WriteForm::Save, "t"); });
    with_knobs({0, 1u << 20}, [&] {
        EXPECT_EQ(difference(write_project_document(m, WriteForm::Save, "t"), plain), "");
    });
}

TEST(ProjectWriter, PlainLayoutKeepsTheFileForm)
{
    // The reference the parallel layout is held to: spot checks of the fixed form.
    ProjectModel m;
    auto p = make_point(QStringLiteral("Ж\"1"), std::numeric_limits<double>::quiet_NaN(), 0.1, 1e21);
    p->situational = true;
    m.points = {p};
    m.tin_triangles = {TinTriangle{{p, p, make_point("g", 1, 2, 3)}}};
    with_knobs({std::size_t(-1), 1u << 20}, [&] {
        const QByteArray text = write_project_document(m, WriteForm::Save, "t");
        EXPECT_TRUE(text.contains("            {\n"
                                  "                \"name\": \"Ж\\\"1\",\n"
                                  "                \"north\": NaN,\n"
                                  "                \"east\": 0.1,\n"
                                  "                \"height\": 1e21,\n"
                                  "                \"annotation\": \"\",\n"
                                  "                \"situational\": true\n"
                                  "            }\n"
                                  "        ],"));
        EXPECT_TRUE(text.contains("\"point_c\": {\n"
                                  "                    \"name\": \"g\",\n"
                                  "                    \"north\": 1.0,\n"));
    });
}

TEST(ProjectWriter, RefusedWriteIsReported)
{
    const ProjectModel m = varied_site(20, true);
    const qint64 size = write_project_document(m, WriteForm::Save, "t").size();
    for (std::size_t threshold : {std::size_t(0), std::size_t(-1)})
        for (qint64 room : {qint64(0), size / 2, size - 1})
            with_knobs({threshold, 512}, [&] {
                FullDevice dev(room);
                EXPECT_FALSE(write_project_document(m, WriteForm::Save, "t", dev)) << threshold << " " << room;
            });
    FullDevice exact(size);
    EXPECT_TRUE(write_project_document(m, WriteForm::Save, "t", exact));
}

namespace {

// A device whose writes wait until the gate opens (or a long time has passed, which the
// test then reports): what a slow disk is to a background write.
class GatedDevice : public QIODevice {
public:
    GatedDevice() { open(QIODevice::WriteOnly); }
    void open_gate()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        gate_.notify_all();
    }
    bool waited_out() const { return waited_out_; }
    const QByteArray& text() const { return text_; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 n) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!gate_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; }))
            waited_out_ = true;
        text_.append(data, static_cast<int>(n));
        return n;
    }

private:
    std::mutex mutex_;
    std::condition_variable gate_;
    bool open_ = false;
    std::atomic<bool> waited_out_{false};
    QByteArray text_;
};

struct HeldLimit {
    explicit HeldLimit(std::size_t bytes) : saved(background_write_held_bytes) { background_write_held_bytes = bytes; }
    ~HeldLimit() { background_write_held_bytes = saved; }
    std::size_t saved;
};

} // namespace

TEST(ProjectWriter, BackgroundWriteGivesTheBytesOfThePlainOne)
{
    const std::vector<WriterCase> cases = writer_cases();
    // Held text limited to one byte: every hand-over waits for the device.
    for (const WriterCase& c : cases)
        for (WriteForm form : {WriteForm::Save, WriteForm::SaveAs}) {
            QByteArray plain;
            with_knobs({std::size_t(-1), 1u << 20}, [&] { plain = write_project_document(c.model, form, "2026-01-02"); });
            for (std::size_t threshold : {std::size_t(0), std::size_t(-1)})
                for (std::size_t chunk : {std::size_t(1), std::size_t(700), std::size_t(64 * 1024)})
                    for (std::size_t held : {std::size_t(1), std::size_t(0)})
                        with_knobs({threshold, chunk}, [&] {
                            const HeldLimit limit(held);
                            QBuffer buf;
                            buf.open(QIODevice::WriteOnly);
                            BackgroundDocumentWrite w(c.model, form, "2026-01-02", buf);
                            EXPECT_EQ(w.size(), plain.size());
                            QString reason;
                            EXPECT_TRUE(w.finish(&reason)) << reason.toStdString();
                            EXPECT_EQ(difference(buf.data(), plain), "")
                                << c.what << ", threshold " << threshold << ", chunk " << chunk << ", held " << held;
                        });
        }
}

TEST(ProjectWriter, BackgroundWriteNeedsTheModelOnlyWhileItIsLaidOut)
{
    for (std::size_t threshold : {std::size_t(0), std::size_t(-1)})
        with_knobs({threshold, 4096}, [&] {
            auto m = std::make_unique<ProjectModel>(varied_site(30, true));
            m->elevation_contours = varied_contours();
            const QByteArray plain = write_project_document(*m, WriteForm::Save, "t");
            GatedDevice dev;
            BackgroundDocumentWrite w(*m, WriteForm::Save, "t", dev);
            // Back while the device has taken nothing yet; the model and its points go.
            EXPECT_FALSE(dev.waited_out()) << "the layout waited for the device";
            EXPECT_TRUE(dev.text().isEmpty());
            m.reset();
            dev.open_gate();
            EXPECT_TRUE(w.finish(nullptr));
            EXPECT_EQ(difference(dev.text(), plain), "") << threshold;
        });
}

TEST(ProjectWriter, RefusedBackgroundWriteIsReported)
{
    const ProjectModel m = varied_site(20, true);
    const qint64 size = write_project_document(m, WriteForm::Save, "t").size();
    for (std::size_t threshold : {std::size_t(0), std::size_t(-1)})
        for (std::size_t held : {std::size_t(1), std::size_t(0)})
            for (qint64 room : {qint64(0), size / 2, size - 1})
                with_knobs({threshold, 512}, [&] {
                    const HeldLimit limit(held);
                    FullDevice dev(room);
                    BackgroundDocumentWrite w(m, WriteForm::Save, "t", dev);
                    QString reason;
                    EXPECT_FALSE(w.finish(&reason)) << threshold << " " << held << " " << room;
                    EXPECT_FALSE(reason.isEmpty());
                    EXPECT_FALSE(w.finish(nullptr)); // asked again, the same answer
                });
    FullDevice exact(size);
    BackgroundDocumentWrite w(m, WriteForm::Save, "t", exact);
    EXPECT_TRUE(w.finish(nullptr));
}
