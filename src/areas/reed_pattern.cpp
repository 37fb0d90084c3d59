#include "areas/reed_pattern.h"

#include "app/runtime_bootstrap.h"

#include <rapidjson/document.h>

#include <QFile>

std::optional<ReedPattern> load_reed_pattern_file(const QString& path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.readAll();
    rapidjson::Document doc;
    doc.Parse(text.constData(), static_cast<std::size_t>(text.size()));
    if (doc.HasParseError() || !doc.IsObject())
        return std::nullopt;
    std::vector<std::vector<QPointF>> outlines;
    for (const char* key : {"polyline_1", "polyline_2", "polyline_3"}) {
        const auto it = doc.FindMember(key);
        if (it == doc.MemberEnd())
            continue;
        if (!it->value.IsArray())
            return std::nullopt;
        std::vector<QPointF> outline;
        for (const rapidjson::Value& p : it->value.GetArray()) {
            if (!p.IsArray() || p.Size() != 2 || !p[0].IsNumber() || !p[1].IsNumber())
                return std::nullopt;
            outline.emplace_back(p[0].GetDouble(), p[1].GetDouble());
        }
        if (!outline.empty())
            outlines.push_back(std::move(outline));
    }
    if (outlines.size() != 3)
        return std::nullopt;
    return ReedPattern{outlines[0], outlines[1], outlines[2]};
}

std::optional<ReedPattern> load_reed_pattern()
{
    return load_reed_pattern_file(find_resource_file(QStringLiteral("условные_знаки/камыш.json")));
}
