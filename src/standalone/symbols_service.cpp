/*
 * Keeps a table of symbol definitions and a list of placed symbols, and moves that list to DXF and
 * to and from JSON. A placed symbol takes its name, category, type and color from a definition
 * looked up by key, while an imported one brings these with it and is not checked against the
 * table. Both kinds share one list, which the filters, the statistics and the exports read. Import
 * and export catch their exceptions, log them and return false, so callers learn the reason only
 * from the log.
 */
#include "standalone/symbols_service.h"

#include "app/errors.h"
#include "dxf/dxf_writer.h"
#include "model/json_value.h"

#include <QFile>

#include <stdexcept>

// The threshold is critical, so the failure messages show by default, while the info messages on
// success appear only when logging rules enable them.
Q_LOGGING_CATEGORY(lc_standalone_symbols, "teskar.standalone.symbols", QtCriticalMsg)

namespace {

// The application's own errors hand over their text as a QString. Any other exception has its
// what() bytes decoded as UTF-8.
QString error_text(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TeskarError*>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}

// Returns a reference into the map, valid only as long as the map lives. Only absence is caught
// here; a present value of the wrong kind is left to the caller's own check.
const DataValue& required(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QLatin1String(key));
    if (!v)
        throw DataError(QStringLiteral("'%1'").arg(QLatin1String(key)));
    return *v;
}

// Nothing is converted: a number where a text belongs throws, and that fails the whole import. The
// key serves only to name the field in the error.
QString text_of(const DataValue& v, const char* key)
{
    if (!v.is_text())
        throw DataError(QStringLiteral("'%1' is not a text").arg(QLatin1String(key)));
    return v.as_text();
}

// Name, category, symbol_type and coordinates must be present, otherwise this throws. Properties,
// layer and color may be missing and then keep the defaults of a fresh TopographicSymbol, but when
// present they must have the right kind.
TopographicSymbol symbol_from_json(const DataValue& v)
{
    if (!v.is_map())
        throw DataError(QStringLiteral("a symbol is not an object"));
    const DataMap& m = v.as_map();
    TopographicSymbol s;
    s.name = text_of(required(m, "name"), "name");
    s.category = text_of(required(m, "category"), "category");
    s.symbol_type = text_of(required(m, "symbol_type"), "symbol_type");
    s.coordinates = vertices_from(required(m, "coordinates"));
    if (const DataValue* p = m.find(QStringLiteral("properties"))) {
        if (!p->is_map())
            throw DataError(QStringLiteral("'properties' is not an object"));
        s.properties = p->as_map();
    }
    if (const DataValue* l = m.find(QStringLiteral("layer")))
        s.layer = text_of(*l, "layer");
    if (const DataValue* c = m.find(QStringLiteral("color"))) {
        if (!c->is_int())
            throw DataError(QStringLiteral("'color' is not a whole number"));
        s.color = static_cast<int>(c->as_int());
    }
    return s;
}

} // namespace

// remove_symbol finds its target by this comparison, so a field added to the symbol must be added
// here too, or two symbols differing only in it would count as the same one.
bool TopographicSymbol::operator==(const TopographicSymbol& o) const
{
    return name == o.name && category == o.category && symbol_type == o.symbol_type && coordinates == o.coordinates &&
           properties == o.properties && layer == o.layer && color == o.color;
}

// A rock with one vertex gives "TopographicSymbol(Скала, point, 1 points)".
QString TopographicSymbol::to_string() const
{
    return QStringLiteral("TopographicSymbol(%1, %2, %3 points)").arg(name, symbol_type).arg(coordinates.size());
}

TopographicSymbolsService::TopographicSymbolsService()
{
    // The literals hold Cyrillic text, so they are decoded as UTF-8. The arguments follow the
    // field order of SymbolDefinition, because the aggregate is filled by position.
    auto def = [](const char* name, const char* cat, const char* type, const char* pattern, int color,
                  const char* description) {
        return SymbolDefinition{QString::fromUtf8(name), QString::fromUtf8(cat), QString::fromUtf8(type),
                                QString::fromUtf8(pattern), color, QString::fromUtf8(description)};
    };
    symbol_definitions = {
        {QStringLiteral("forest"), def("Лес", "vegetation", "area", "forest_pattern", 3, "Лесной массив")},
        {QStringLiteral("grass"), def("Трава", "vegetation", "area", "grass_pattern", 3, "Травянистая растительность")},
        {QStringLiteral("bushes"), def("Кусты", "vegetation", "area", "bushes_pattern", 3, "Кустарник")},
        {QStringLiteral("lawn"), def("Газон", "vegetation", "area", "lawn_pattern", 3, "Газон")},
        {QStringLiteral("cliff"), def("Обрыв", "relief", "line", "cliff_pattern", 7, "Обрыв")},
        {QStringLiteral("rock"), def("Скала", "relief", "point", "rock_pattern", 7, "Скала")},
        {QStringLiteral("slope_unfortified"),
         def("Откос неукрепленный", "relief", "line", "slope_unfortified_pattern", 7, "Откос неукрепленный")},
        {QStringLiteral("slope_fortified"),
         def("Откос укрепленный", "relief", "line", "slope_fortified_pattern", 7, "Откос укрепленный")},
        {QStringLiteral("stones"), def("Камни", "relief", "area", "stones_pattern", 7, "Каменная осыпь")},
    };
    qCInfo(lc_standalone_symbols).noquote()
        << QStringLiteral("Загружено %1 определений условных знаков").arg(symbol_definitions.size());
}

std::optional<SymbolDefinition> TopographicSymbolsService::get_symbol_definition(const QString& key) const
{
    for (const auto& [k, d] : symbol_definitions)
        if (k == key)
            return d;
    return std::nullopt;
}

// The key only selects the definition and is not stored: "rock" yields a symbol named "Скала" of
// type "point". An unknown key is logged and leaves the list unchanged. The number of vertices is
// not checked here; the DXF export skips lines and areas that have too few. The returned symbol is
// a copy, so changing it does not alter the stored one.
std::optional<TopographicSymbol> TopographicSymbolsService::add_symbol(const QString& key,
                                                                       const std::vector<Vertex3>& coordinates,
                                                                       std::optional<DataMap> properties)
{
    const auto d = get_symbol_definition(key);
    if (!d) {
        qCCritical(lc_standalone_symbols).noquote() << QStringLiteral("Неизвестный тип условного знака: ") + key;
        return std::nullopt;
    }
    TopographicSymbol s;
    s.name = d->name;
    s.category = d->category;
    s.symbol_type = d->symbol_type;
    s.color = d->color;
    s.coordinates = coordinates;
    s.properties = properties.value_or(DataMap{});
    symbols.push_back(s);
    qCInfo(lc_standalone_symbols).noquote() << QStringLiteral("Добавлен условный знак: ") + s.name;
    return s;
}

// Removes the first equal symbol only, so a duplicate added twice needs two calls. A copy from
// add_symbol matches until one of its compared fields is changed. Returns false when nothing
// matches.
bool TopographicSymbolsService::remove_symbol(const TopographicSymbol& symbol)
{
    for (auto it = symbols.begin(); it != symbols.end(); ++it)
        if (*it == symbol) {
            // The name is copied before the erase because the iterator is invalid afterwards, and
            // the symbol argument may itself refer to an element of this list.
            const QString name = it->name;
            symbols.erase(it);
            qCInfo(lc_standalone_symbols).noquote() << QStringLiteral("Удален условный знак: ") + name;
            return true;
        }
    return false;
}

std::vector<TopographicSymbol> TopographicSymbolsService::get_symbols_by_category(const QString& category) const
{
    std::vector<TopographicSymbol> out;
    for (const TopographicSymbol& s : symbols)
        if (s.category == category)
            out.push_back(s);
    return out;
}

// Expects the drawing type, such as "point", "line" or "area", not a definition key: a symbol
// added under "rock" is found by "point".
std::vector<TopographicSymbol> TopographicSymbolsService::get_symbols_by_type(const QString& symbol_type) const
{
    std::vector<TopographicSymbol> out;
    for (const TopographicSymbol& s : symbols)
        if (s.symbol_type == symbol_type)
            out.push_back(s);
    return out;
}

// These are the keys add_symbol accepts, not the drawing types that get_symbols_by_type compares.
QStringList TopographicSymbolsService::get_available_symbol_types() const
{
    QStringList out;
    for (const auto& [k, d] : symbol_definitions)
        out << k;
    return out;
}

// The document is built in memory and saved once at the end. Symbols of another type, or with too
// few vertices, are left out without an error, and the result is still true.
bool TopographicSymbolsService::export_symbols_to_dxf(const QString& filename) const
{
    try {
        dxf::NewDocument doc(dxf::Version::R2010);
        for (const TopographicSymbol& s : symbols) {
            dxf::Style style;
            style.layer = s.layer.toUtf8().toStdString();
            style.color = s.color;
            std::vector<dxf::Vec3> v;
            for (const Vertex3& p : s.coordinates)
                v.push_back({p[0], p[1], p[2]});
            // A point symbol gives one point entity per vertex, a line needs at least two vertices
            // and an area at least three.
            if (s.symbol_type == QLatin1String("point")) {
                for (const dxf::Vec3& p : v)
                    doc.add_point(p, style);
            } else if (s.symbol_type == QLatin1String("line") && v.size() > 1) {
                doc.add_polyline3d(v, false, style);
            } else if (s.symbol_type == QLatin1String("area") && v.size() > 2) {
                // The outline is closed by repeating its first vertex: A, B, C becomes A, B, C, A,
                // while A, B, C, A stays as it is. The comparison includes the height, so ends
                // that differ only in z still get the extra vertex.
                if (s.coordinates.front() != s.coordinates.back())
                    v.push_back(v.front());
                doc.add_polyline3d(v, false, style);
                // The fill has its own try so that a failing hatch costs only that fill; otherwise
                // the outer catch would give up the whole export. The hatch ring is flat and drops
                // z.
                try {
                    std::vector<dxf::Point2> ring;
                    for (const dxf::Vec3& p : v)
                        ring.push_back({p.x, p.y});
                    dxf::Style fill;
                    fill.color = s.color;
                    doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, fill);
                } catch (const std::exception&) {
                    // The outline stays without its fill.
                }
            }
        }
        doc.save(filename);
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_symbols).noquote() << QStringLiteral("Ошибка при экспорте условных знаков в DXF: ") +
                                                           error_text(e);
        return false;
    }
    qCInfo(lc_standalone_symbols).noquote() << QStringLiteral("Условные знаки экспортированы в ") + filename;
    return true;
}

// Writes one array with an object per symbol, under the keys symbol_from_json reads, so a renamed
// key must change in both places. The text is complete in memory before the file is saved; an
// empty list gives an empty array.
bool TopographicSymbolsService::export_symbols_to_json(const QString& filename) const
{
    try {
        rapidjson::StringBuffer buf;
        Utf8JsonWriter w(buf);
        w.SetIndent(' ', 2);
        w.StartArray();
        for (const TopographicSymbol& s : symbols) {
            DataList coords;
            for (const Vertex3& p : s.coordinates)
                coords.push_back(vertex_value(p));
            write_json(w, DataMap{{QStringLiteral("name"), s.name},
                                  {QStringLiteral("category"), s.category},
                                  {QStringLiteral("symbol_type"), s.symbol_type},
                                  {QStringLiteral("coordinates"), std::move(coords)},
                                  {QStringLiteral("properties"), s.properties},
                                  {QStringLiteral("layer"), s.layer},
                                  {QStringLiteral("color"), s.color}});
        }
        w.EndArray();
        save_file_whole(filename, QByteArray(buf.GetString(), static_cast<int>(buf.GetSize())));
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_symbols).noquote() << QStringLiteral("Ошибка при экспорте условных знаков в JSON: ") +
                                                           error_text(e);
        return false;
    }
    qCInfo(lc_standalone_symbols).noquote() << QStringLiteral("Условные знаки экспортированы в ") + filename;
    return true;
}

// Replaces the current symbols instead of adding to them. One bad object rejects the whole file
// and leaves the old list intact, whereas an empty array succeeds and empties the list.
bool TopographicSymbolsService::import_symbols_from_json(const QString& filename)
{
    try {
        QFile f(filename);
        if (!f.open(QIODevice::ReadOnly))
            throw FileError(f.errorString());
        rapidjson::Document doc;
        json_value::parse_document(f.readAll(), doc);
        const DataValue all = json_value::from_json(doc);
        if (!all.is_list())
            throw DataError(QStringLiteral("the file does not hold a list of symbols"));
        // Read aside and swap only when every object was taken.
        std::vector<TopographicSymbol> read;
        for (const DataValue& v : all.as_list())
            read.push_back(symbol_from_json(v));
        symbols = std::move(read);
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_symbols).noquote() << QStringLiteral("Ошибка при импорте условных знаков из JSON: ") +
                                                           error_text(e);
        return false;
    }
    qCInfo(lc_standalone_symbols).noquote()
        << QStringLiteral("Импортировано %1 условных знаков из %2").arg(symbols.size()).arg(filename);
    return true;
}

// Only the placed symbols go; the definitions stay, so add_symbol works as before.
void TopographicSymbolsService::clear_all_symbols()
{
    symbols.clear();
    qCInfo(lc_standalone_symbols) << "Все условные знаки очищены";
}

// Counts the placed symbols by category and by drawing type; available_types is the size of the
// definition table instead, nine as the constructor fills it.
DataMap TopographicSymbolsService::get_statistics() const
{
    DataMap categories, types;
    for (const TopographicSymbol& s : symbols) {
        categories.set(s.category, categories.value(s.category, 0).as_int() + 1);
        types.set(s.symbol_type, types.value(s.symbol_type, 0).as_int() + 1);
    }
    return DataMap{{QStringLiteral("total_symbols"), static_cast<int>(symbols.size())},
                   {QStringLiteral("categories"), categories},
                   {QStringLiteral("types"), types},
                   {QStringLiteral("available_types"), static_cast<int>(symbol_definitions.size())}};
}
