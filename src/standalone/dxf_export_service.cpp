/*
 * Turns a project map into a drawing document and saves it. The main export creates one document,
 * fills in its layer table and then runs the steps in a fixed order, with each writer appending to
 * that same document. Errors are caught at three levels: a bad item is logged and skipped, a bad
 * step is logged and abandoned, and anything else, such as an unknown version name or a failing
 * save, ends the export. The first two still let the save run, so a false result doesn't mean that
 * no file was written.
 */
#include "standalone/dxf_export_service.h"

#include "app/errors.h"
#include "dxf/dxf_writer.h"
#include "model/numbers.h"
#include "standalone/standalone_io.h"

#include <QDateTime>

#include <functional>
#include <stdexcept>

Q_LOGGING_CATEGORY(lc_standalone_dxf_export, "teskar.standalone.dxf_export", QtCriticalMsg)

namespace {

QString error_text(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TeskarError*>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

// Throws instead of returning an empty map, so that the item or step handler around the call logs
// the problem. The result refers into v, which must outlive it.
const DataMap& map_of(const DataValue& v)
{
    if (!v.is_map())
        throw DataError(QStringLiteral("the item is not a map"));
    return v.as_map();
}

const DataList& list_of(const DataValue& v)
{
    if (!v.is_list())
        throw DataError(QStringLiteral("the value is not a list"));
    return v.as_list();
}

double number(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QLatin1String(key));
    // A missing key gives only the quoted key as its error, so a point without a height is logged
    // as the step's message followed by 'height'.
    if (!v)
        throw DataError(QStringLiteral("'%1'").arg(QLatin1String(key)));
    if (!v->is_number())
        throw DataError(QStringLiteral("'%1' is not a number").arg(QLatin1String(key)));
    return v->to_double();
}

// A text as the drawing shows it: reals in their shortest form.
QString plain_text(const DataValue& v)
{
    if (v.is_text())
        return v.as_text();
    if (v.is_int())
        return QString::number(v.as_int());
    if (v.is_real())
        return shortest_real(v.as_real());
    if (v.is_bool())
        return v.as_bool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.is_null())
        return QStringLiteral("None");
    // Reaching this throw fails the item or step that wanted the text.
    throw DataError(QStringLiteral("the value has no text form"));
}

dxf::Vec3 vec(const Vertex3& v)
{
    return {v[0], v[1], v[2]};
}

std::vector<dxf::Vec3> closed(std::vector<dxf::Vec3> v)
{
    // v must not be empty; callers check the size first. Ends are compared exactly and with their
    // heights, so two ends at one plan position but different heights count as open. For example
    // (0,0,0), (10,0,0), (10,10,0) gains a fourth vertex (0,0,0), while a ring that already
    // repeats its first vertex is returned unchanged.
    const dxf::Vec3 &a = v.front(), &b = v.back();
    if (a.x != b.x || a.y != b.y || a.z != b.z)
        v.push_back(v.front());
    return v;
}

dxf::Style on(const char* layer, int color = 256)
{
    dxf::Style s;
    s.layer = layer;
    s.color = color;
    return s;
}

// Text lands on the TEXT layer whatever it labels, so switching that layer off hides point names,
// heights, symbol names and project lines together.
void add_text(dxf::NewDocument& doc, const QString& text, const dxf::Vec3& at, double height)
{
    dxf::TextDef t;
    t.text = utf8(text);
    t.insert = at;
    t.height = height;
    doc.add_text(t, on("TEXT"));
}

// Writes each item of one step; a failing item is logged with the step's message and
// skipped. Returns false when any item failed.
bool each_item(const DataList& items, const QString& failure, const std::function<void(const DataValue&)>& write)
{
    bool ok = true;
    for (const DataValue& item : items) {
        // The try sits inside the loop so that one bad item doesn't stop those after it. Nothing
        // is rolled back: entities an item added before it threw stay in the document.
        try {
            write(item);
        } catch (const std::exception& e) {
            qCCritical(lc_standalone_dxf_export).noquote() << failure + error_text(e);
            ok = false;
        }
    }
    return ok;
}

// A whole step that is not a list (or a map where one is needed) fails as one item.
bool step(const QString& failure, const std::function<bool()>& body)
{
    // Stops the exception here; if it reached the outer handler of the export, the later steps and
    // the save would be skipped.
    try {
        return body();
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_dxf_export).noquote() << failure + error_text(e);
        return false;
    }
}

void write_point(dxf::NewDocument& doc, const DataValue& item)
{
    const DataMap& m = map_of(item);
    // All three numbers are read before anything is drawn, so a point lacking one of them leaves
    // no trace in the drawing.
    const double e = number(m, "east"), n = number(m, "north"), h = number(m, "height");
    doc.add_point({e, n, h}, on("POINTS", 1));
    const DataValue name = m.value(QStringLiteral("name"), DataValue());
    // A name that isn't truthy gets no label, but the height is written either way. For a point at
    // east 100, north 200 the name goes to (102, 202) and the height to (102, 198).
    if (name.truthy())
        add_text(doc, plain_text(name), {e + 2, n + 2, h}, 1.0);
    add_text(doc, fixed(h, 2), {e + 2, n - 2, h}, 0.8);
}

void write_outline(dxf::NewDocument& doc, const DataValue& item)
{
    // Vertices here are maps with east, north and height, unlike the input of triples(). They are
    // collected before drawing, so one bad vertex drops the whole outline.
    std::vector<dxf::Vec3> v;
    for (const DataValue& p : list_of(item)) {
        const DataMap& m = map_of(p);
        v.push_back({number(m, "east"), number(m, "north"), number(m, "height")});
    }
    // Fewer than two vertices draw nothing, and that doesn't count as a failure.
    if (v.size() > 1)
        doc.add_polyline3d(closed(v), false, on("CONTOURS", 2));
}

std::vector<dxf::Vec3> triples(const DataValue& item)
{
    std::vector<dxf::Vec3> v;
    for (const Vertex3& p : vertices_from(item))
        v.push_back(vec(p));
    return v;
}

void write_symbol(dxf::NewDocument& doc, const DataValue& item)
{
    const DataMap& m = map_of(item);
    // A missing kind means "point". A kind that isn't text, or matches no branch below, draws no
    // geometry but can still get its name written, and the symbol doesn't count as failed.
    const DataValue kind_v = m.value(QStringLiteral("symbol_type"), QStringLiteral("point"));
    const QString kind = kind_v.is_text() ? kind_v.as_text() : QString();
    const std::vector<Vertex3> verts = vertices_from(m.value(QStringLiteral("coordinates"), DataList{}));
    const DataValue colour_v = m.value(QStringLiteral("color"), 5);
    // Checked before anything is drawn, so a symbol with a bad colour is skipped whole.
    if (!colour_v.is_int())
        throw DataError(QStringLiteral("'color' is not a whole number"));
    const dxf::Style style = on("TOPOGRAPHIC_SYMBOLS", static_cast<int>(colour_v.as_int()));
    if (kind == QLatin1String("point")) {
        for (const Vertex3& p : verts)
            doc.add_point(vec(p), style);
    } else if (kind == QLatin1String("line") && verts.size() > 1) {
        std::vector<dxf::Vec3> v;
        for (const Vertex3& p : verts)
            v.push_back(vec(p));
        doc.add_polyline3d(v, false, style);
    } else if (kind == QLatin1String("area") && verts.size() > 2) {
        // The ring keeps only plan positions, so the heights of an area are dropped and the
        // closing test below compares x and y alone.
        std::vector<dxf::Point2> ring;
        for (const Vertex3& p : verts)
            ring.push_back({p[0], p[1]});
        if (ring.front().x != ring.back().x || ring.front().y != ring.back().y)
            ring.push_back(ring.front());
        doc.add_lwpolyline(ring, true, style);
        // Caught here because an exception passed on to each_item would mark the symbol as failed
        // and also skip its name below.
        try {
            doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, style);
        } catch (const std::exception&) {
            // The outline stays without its fill.
        }
    }
    if (const DataValue* name = m.find(QStringLiteral("name")); name && !verts.empty()) {
        // The name goes to the mean of the vertices, not the centroid of the area, and a repeated
        // closing vertex counts twice: (0,0), (4,0), (4,4), (0,4), (0,0) gives (1.6, 1.6). The
        // test for an empty list above prevents a division by zero.
        double sx = 0, sy = 0, sz = 0;
        for (const Vertex3& p : verts) {
            sx += p[0];
            sy += p[1];
            sz += p[2];
        }
        const double n = static_cast<double>(verts.size());
        add_text(doc, plain_text(*name), {sx / n, sy / n, sz / n}, 1.0);
    }
}

bool write_project_info(dxf::NewDocument& doc, const DataValue& info_v)
{
    // The lines have fixed places at and below the drawing's origin, so a missing name or scale
    // leaves a gap. The date is the clock at export. A value without a text form throws and drops
    // the lines after it.
    return step(QStringLiteral("Ошибка при добавлении информации о проекте: "), [&] {
        const DataMap& info = map_of(info_v);
        if (const DataValue* name = info.find(QStringLiteral("name")))
            add_text(doc, QStringLiteral("Проект: ") + plain_text(*name), {0, 0, 0}, 2.5);
        if (const DataValue* scale = info.find(QStringLiteral("survey_scale")))
            add_text(doc, QStringLiteral("Масштаб: 1:") + plain_text(*scale), {0, -5, 0}, 2.0);
        add_text(doc, QStringLiteral("Создан: ") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 {0, -8, 0}, 1.5);
        return true;
    });
}

bool write_tin(dxf::NewDocument& doc, const DataValue& tin_v)
{
    return step(QStringLiteral("Ошибка при экспорте TIN поверхности: "), [&] {
        const DataMap& tin = map_of(tin_v);
        const QString failure = QStringLiteral("Ошибка при экспорте TIN поверхности: ");
        // Temporaries made for the list live until the end of this full expression, so the
        // reference from list_of stays valid while each_item runs.
        bool ok = each_item(list_of(tin.value(QStringLiteral("triangles"), DataList{})), failure, [&](const DataValue& t) {
            const auto v = triples(t);
            if (v.size() >= 3)
                doc.add_polyline3d(closed(v), false, on("TIN_TRIANGLES", 3));
        });
        // &= evaluates its right side even when ok is already false, so contours are written after
        // a failed triangle; && would skip them. These lines are drawn as given, without closed().
        ok &= each_item(list_of(tin.value(QStringLiteral("contours"), DataList{})), failure, [&](const DataValue& c) {
            const auto v = triples(c);
            if (v.size() > 1)
                doc.add_polyline3d(v, false, on("CONTOURS", 2));
        });
        return ok;
    });
}

} // namespace

bool DXFExportService::export_project_to_dxf(const QString& filename, const DataMap& data) const
{
    qCInfo(lc_standalone_dxf_export).noquote() << QStringLiteral("Начинаю экспорт проекта в DXF: ") + filename;
    bool ok = true;
    try {
        // Resolved before the document exists: an unknown name goes straight to the outer handler,
        // and no file is saved.
        const auto version = dxf::version_from_name(utf8(dxf_version));
        if (!version)
            throw DataError(QStringLiteral("unknown DXF version %1").arg(dxf_version));
        dxf::NewDocument doc(*version);
        ok &= step(QStringLiteral("Ошибка при создании слоев: "), [&] {
            for (const DxfExportLayer& l : layers)
                if (!doc.has_layer(utf8(l.name))) {
                    dxf::LayerDef& d = doc.layer(utf8(l.name));
                    d.color = l.color;
                    d.linetype = utf8(l.linetype);
                }
            return true;
        });
        // Runs one list-valued step. An absent key counts as success, a value that isn't a list
        // fails the step once, and a bad element fails only itself.
        auto items = [&](const char* key, const char* failure, const std::function<void(const DataValue&)>& write) {
            const DataValue* v = data.find(QLatin1String(key));
            if (!v)
                return true;
            const QString msg = QString::fromUtf8(failure);
            return step(msg, [&] { return each_item(list_of(*v), msg, write); });
        };
        if (const DataValue* info = data.find(QStringLiteral("project_info")))
            ok &= write_project_info(doc, *info);
        ok &= items("points", "Ошибка при экспорте точек: ", [&](const DataValue& p) { write_point(doc, p); });
        ok &= items("contours", "Ошибка при экспорте контуров: ", [&](const DataValue& c) { write_outline(doc, c); });
        if (const DataValue* tin = data.find(QStringLiteral("tin_data")))
            ok &= write_tin(doc, *tin);
        ok &= items("symbols", "Ошибка при экспорте условных знаков: ", [&](const DataValue& s) { write_symbol(doc, s); });
        // The boundary is a single ring, not a list of items, so it goes through step() directly;
        // under three vertices it is left out without a failure.
        if (const DataValue* b = data.find(QStringLiteral("boundary_contour")))
            ok &= step(QStringLiteral("Ошибка при экспорте граничного контура: "), [&] {
                const auto v = triples(*b);
                if (v.size() > 2)
                    doc.add_polyline3d(closed(v), false, on("BOUNDARY", 4));
                return true;
            });
        doc.save(filename);
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_dxf_export).noquote() << QStringLiteral("Ошибка при экспорте в DXF: ") + error_text(e);
        return false;
    }
    if (ok)
        qCInfo(lc_standalone_dxf_export).noquote() << QStringLiteral("Проект успешно экспортирован в DXF: ") + filename;
    return ok;
}

bool DXFExportService::export_simple_dxf(const QString& filename, const DataList& points,
                                         const std::optional<DataList>& contours) const
{
    DataMap data;
    try {
        // Points and contours must have the shapes write_point and write_outline read. Absent
        // contours become an empty list, which draws nothing, and the fixed name becomes the
        // project line at the origin.
        data = DataMap{{QStringLiteral("points"), points},
                       {QStringLiteral("contours"), contours.value_or(DataList{})},
                       {QStringLiteral("project_info"),
                        DataMap{{QStringLiteral("name"), QStringLiteral("Экспорт Teskar")},
                                {QStringLiteral("created_date"),
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}}}};
    } catch (const std::exception& e) {
        // Covers only the building of the map; the export called below handles its own errors.
        qCCritical(lc_standalone_dxf_export).noquote() << QStringLiteral("Ошибка при простом экспорте в DXF: ") +
                                                              error_text(e);
        return false;
    }
    return export_project_to_dxf(filename, data);
}
