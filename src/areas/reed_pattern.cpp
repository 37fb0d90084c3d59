/*
 * Loads the reed outlines from three named arrays of a pattern file and accepts them only as a
 * complete set.
 */
#include "areas/reed_pattern.h"

#include "app/runtime_bootstrap.h"
#include "areas/pattern_file.h"

std::optional<ReedPattern> load_reed_pattern_file(const QString& path)
{
    const std::optional<rapidjson::Document> doc = read_pattern_json_object(path);
    if (!doc)
        return std::nullopt;
    std::vector<std::vector<QPointF>> outlines;
    for (const char* key : {"polyline_1", "polyline_2", "polyline_3"}) {
        const auto it = doc->FindMember(key);
        // A missing key, like an empty outline below, is passed over here and rejected by the
        // count check, while a malformed outline ends the load at once.
        if (it == doc->MemberEnd())
            continue;
        std::optional<std::vector<QPointF>> outline = read_pattern_points(it->value);
        if (!outline)
            return std::nullopt;
        if (!outline->empty())
            outlines.push_back(std::move(*outline));
    }
    if (outlines.size() != 3)
        return std::nullopt;
    return ReedPattern{outlines[0], outlines[1], outlines[2]};
}

std::optional<ReedPattern> load_reed_pattern()
{
    return load_reed_pattern_file(find_resource_file(QStringLiteral("условные_знаки/камыш.json")));
}
