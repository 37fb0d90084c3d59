/*
 * Supplies a list of named colours, read from a JSON file or taken from a built-in set of three.
 * The loader resolves the path, the reader opens the file and the parser checks the entries and
 * builds the list. The parser reports bad content by throwing; the reader catches that and hands
 * back the reason as text together with the built-in set, so callers get colours in either case.
 */
#include "standalone/brand_colors.h"

#include "app/runtime_bootstrap.h"
#include "model/json_value.h"
#include "standalone/standalone_io.h"

#include <QFile>

#include <stdexcept>

BrandColors fallback_brand_colors()
{
    return {{QStringLiteral("Зеленый"), QStringLiteral("#48CC00")},
            {QStringLiteral("Серый"), QStringLiteral("#666666")},
            {QStringLiteral("Светло-серый"), QStringLiteral("#E7E4E3")}};
}

QString brand_colors_relative_path()
{
    return QStringLiteral("resources/colors/brand_colors.json");
}

namespace {

BrandColors parse_colors(const QByteArray& bytes)
{
    rapidjson::Document doc;
    json_value::parse_document(bytes, doc);
    BrandColors out;
    if (!doc.IsObject())
        throw std::runtime_error("brand colour file is not a JSON object");
    // An absent list ends the parse normally with no colours; a list member of another type counts
    // as a broken file.
    const auto list = doc.FindMember("brandColors");
    if (list == doc.MemberEnd())
        return out;
    if (!list->value.IsArray())
        throw std::runtime_error("\"brandColors\" is not a list");
    for (const auto& e : list->value.GetArray()) {
        if (!e.IsObject())
            throw std::runtime_error("a brand colour entry is not an object");
        const auto name = e.FindMember("name"), hex = e.FindMember("hex");
        if (name == e.MemberEnd())
            throw std::runtime_error("'name'");
        if (hex == e.MemberEnd())
            throw std::runtime_error("'hex'");
        if (!name->value.IsString() || !hex->value.IsString())
            throw std::runtime_error("a brand colour name or value is not a text");
        const QString n = QString::fromUtf8(name->value.GetString(), static_cast<int>(name->value.GetStringLength()));
        const QString h = QString::fromUtf8(hex->value.GetString(), static_cast<int>(hex->value.GetStringLength()));
        // A repeated name keeps its first place in the list but takes the last value: A=#111111,
        // B=#222222, A=#333333 gives A=#333333, then B=#222222.
        bool replaced = false;
        for (auto& [k, v] : out)
            if (k == n) {
                v = h;
                replaced = true;
            }
        if (!replaced)
            out.emplace_back(n, h);
    }
    return out;
}

} // namespace

BrandColorsResult read_brand_colors(const QString& path)
{
    BrandColorsResult r;
    QFile f(path);
    // Tested before opening, so that a file which exists but cannot be opened is reported as an
    // error, while a missing one is not.
    if (!f.exists()) {
        r.colors = fallback_brand_colors();
        return r;
    }
    try {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error(f.errorString().toStdString());
        r.colors = parse_colors(f.readAll());
    } catch (const std::exception& e) {
        r.error = QString::fromUtf8(e.what());
        r.colors = fallback_brand_colors();
    }
    return r;
}

BrandColorsResult load_brand_colors()
{
    const QString path = standalone_resource_file(brand_colors_relative_path());
    // An empty path is handled like a missing file: built-in colours and no error text.
    if (path.isEmpty())
        return {fallback_brand_colors(), QString()};
    return read_brand_colors(path);
}
