/*
 * Turns the data map of a line or polyline element into plain vertices with one flag each, and
 * chooses which end of such a line the profile starts from.
 */
#include "profile/profile_selection.h"

#include "canvas/element_geometry.h"
#include "model/element_keys.h"

namespace ek = element_keys;
using element_geometry::items_of;
using element_geometry::xy_of;

namespace {

// The fallback key is tried only when the first is absent; a value that is present but unreadable
// gets no second try.
std::optional<QPointF> line_end(const DataMap& d, const QString& key, const QString& fallback)
{
    const DataValue* v = d.find(key);
    if (!v)
        v = d.find(fallback);
    return xy_of(v);
}

} // namespace

std::optional<ProfileLine> profile_line_of_element(const DrawElement& e)
{
    const DataMap& d = e.data;
    if (e.element_type == ek::type_line) {
        const auto a = line_end(d, ek::p1, ek::start), b = line_end(d, ek::p2, ek::end);
        if (!a || !b)
            return std::nullopt;
        return ProfileLine{{*a, *b}, {true, true}};
    }
    if (e.element_type != ek::type_polyline)
        return std::nullopt;
    const std::vector<const DataValue*> entries = items_of(d.find(ek::points));
    if (entries.size() < 2)
        return std::nullopt;
    ProfileLine line;
    for (const DataValue* v : entries)
        if (auto p = xy_of(v))
            line.points.push_back(*p);
    line.flags.assign(line.points.size(), true);
    const std::vector<const DataValue*> stored = items_of(d.find(ek::original_flags));
    // Flags go with vertices by index, so one dropped vertex makes the stored ones unusable: five
    // entries with one unreadable leave four points, and five stored flags are ignored.
    if (stored.size() == line.points.size() && !stored.empty())
        for (std::size_t i = 0; i < stored.size(); ++i)
            line.flags[i] = stored[i]->truthy();
    return line;
}

std::optional<QPointF> profile_start_vertex(const std::vector<QPointF>& line, const QPointF& press)
{
    if (line.size() < 2)
        return std::nullopt;
    auto d2 = [&](const QPointF& q) {
        const QPointF t = q - press;
        return t.x() * t.x() + t.y() * t.y();
    };
    // Squared distances rank the two ends just as true distances would, without a root.
    return d2(line.back()) < d2(line.front()) ? line.back() : line.front();
}
