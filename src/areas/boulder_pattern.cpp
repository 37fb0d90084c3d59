/*
 * Reads the boulder outline by walking three nested JSON keys and passing the array found there to
 * the shared point reader, giving nothing as soon as a level is absent or has the wrong type.
 */
#include "areas/boulder_pattern.h"

#include "app/runtime_bootstrap.h"
#include "areas/pattern_file.h"

std::optional<std::vector<QPointF>> load_boulder_pattern_file(const QString& path)
{
    const std::optional<rapidjson::Document> doc = read_pattern_json_object(path);
    if (!doc)
        return std::nullopt;
    // v points into doc and owns nothing, so doc must stay alive until the points are read.
    const rapidjson::Value* v = &*doc;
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
    return read_pattern_points(*v);
}

std::optional<std::vector<QPointF>> load_boulder_pattern()
{
    return load_boulder_pattern_file(find_resource_file(QStringLiteral("условные_знаки/валун.json")));
}
