#include "areas/boulder_pattern.h"

#include "app/runtime_bootstrap.h"

#include <rapidjson/document.h>

#include <QFile>

std::optional<std::vector<QPointF>> load_boulder_pattern_file(const QString& path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.readAll();
    rapidjson::Document doc;
    doc.Parse(text.constData(), static_cast<std::size_t>(text.size()));
    if (doc.HasParseError() || !doc.IsObject())
        return std::nullopt;
    const rapidjson::Value* v = &doc;
    for (const char* key : {"polyline", "geometry", "coordinates"}) {
        if (!v->IsObject())
            return std::nullopt;
        const auto it = v->FindMember(key);
        if (it == v->MemberEnd())
            return std::nullopt; // a missing level counts as an empty array
        v = &it->value;
    }
    if (!v->IsArray() || v->Empty())
        return std::nullopt;
    std::vector<QPointF> out;
    for (const rapidjson::Value& p : v->GetArray()) {
        if (!p.IsArray() || p.Size() != 2 || !p[0].IsNumber() || !p[1].IsNumber())
            return std::nullopt;
        out.emplace_back(p[0].GetDouble(), p[1].GetDouble());
    }
    return out;
}

std::optional<std::vector<QPointF>> load_boulder_pattern()
{
    return load_boulder_pattern_file(find_resource_file(QStringLiteral("условные_знаки/валун.json")));
}
