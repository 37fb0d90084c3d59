/*
 * Converts drawing elements to and from their dictionary form. to_dict writes pairs as two-item
 * lists, which loses the difference between the two, so from_dict has to rebuild it: read_entry
 * decides from the key, and for unlisted keys from the first item. Reading leaves the source map
 * unchanged and fills a new one.
 */
#include "model/draw_element.h"

#include "app/errors.h"

namespace {

DataValue pair_to_list(const DataValue& v)
{
    return DataValue(DataList{v.first(), v.second()});
}

bool is_two_item_list(const DataValue& v)
{
    return v.is_list() && v.as_list().size() == 2;
}

DataValue list_to_pair(const DataValue& v)
{
    const DataList& l = v.as_list();
    return DataValue::pair(l[0], l[1]);
}

// Every two-item list inside the list becomes a pair; other items are kept.
DataValue pairs_in_list(const DataValue& v)
{
    DataList out;
    out.reserve(v.as_list().size());
    for (const DataValue& item : v.as_list())
        out.push_back(is_two_item_list(item) ? list_to_pair(item) : item);
    return DataValue(std::move(out));
}

bool is_point_key(const QString& key)
{
    static const char* const keys[] = {"p1", "p2", "position", "center", "point", "text_position",
                                       "start", "end", "station_point"};
    for (const char* k : keys)
        if (key == QLatin1String(k))
            return true;
    return false;
}

// The first matching rule wins. Under "p1" the list [3, 4] becomes the pair (3, 4); under an
// unlisted key it stays a list, because its first item is a number and the last rule does not
// apply.
DataValue read_entry(const QString& key, const DataValue& value)
{
    if (is_point_key(key) && is_two_item_list(value))
        return list_to_pair(value);
    // These keys convert whatever comes first: [7, [1, 2]] gives 7 and the pair (1, 2), while the
    // general rule at the end would leave it alone.
    if ((key == QLatin1String("points") || key == QLatin1String("triangle_local_vertices")) && value.is_list())
        return pairs_in_list(value);
    if (key == QLatin1String("text_local_position") && is_two_item_list(value))
        return list_to_pair(value);
    // Has to come before the general rule, which would pair each segment but leave its ends as
    // lists. Here the segment [[0, 0], [5, 5]] becomes a pair of the pairs (0, 0) and (5, 5).
    if (key == QLatin1String("hatching") && value.is_list()) {
        DataList out;
        for (const DataValue& item : value.as_list()) {
            if (is_two_item_list(item)) {
                const DataList& l = item.as_list();
                // Each end becomes a pair when it is a two-item array; an array of
                // another length has no pair form and stays a list.
                auto part = [](const DataValue& x) { return is_two_item_list(x) ? list_to_pair(x) : x; };
                out.push_back(DataValue::pair(part(l[0]), part(l[1])));
            } else {
                out.push_back(item);
            }
        }
        return DataValue(std::move(out));
    }
    if (value.is_list() && !value.as_list().empty() && is_two_item_list(value.as_list().front()))
        return pairs_in_list(value);
    return value;
}

} // namespace

DataMap DrawElement::to_dict() const
{
    DataMap out_data;
    for (const auto& [key, value] : data) {
        if (value.is_pair()) {
            out_data.set(key, pair_to_list(value));
        } else if (value.is_list()) {
            DataList items;
            items.reserve(value.as_list().size());
            // One level deep: a hatching segment becomes a list of two pairs, and read_entry takes
            // such halves as they are when it builds the segment again.
            for (const DataValue& item : value.as_list())
                items.push_back(item.is_pair() ? pair_to_list(item) : item);
            out_data.set(key, DataValue(std::move(items)));
        } else {
            out_data.set(key, value);
        }
    }
    DataMap d;
    d.set(QStringLiteral("element_type"), element_type);
    d.set(QStringLiteral("data"), DataValue(std::move(out_data)));
    d.set(QStringLiteral("layer"), layer);
    d.set(QStringLiteral("draw"), draw);
    return d;
}

DrawElement DrawElement::from_dict(const DataValue& d)
{
    if (!d.is_map())
        throw DataError(QStringLiteral("drawing element must be a map"));
    return from_dict(d.as_map());
}

DrawElement DrawElement::from_dict(const DataMap& d)
{
    DataMap data_in;
    if (const DataValue* v = d.find(QStringLiteral("data"))) {
        if (!v->is_map())
            throw DataError(QStringLiteral("drawing element data must be a map"));
        data_in = v->as_map();
    }
    QString type = QStringLiteral("line");
    // A missing type means "line", but one that is present and not text becomes an empty string.
    // The layer below follows the same rule with "Draw".
    if (const DataValue* v = d.find(QStringLiteral("element_type")))
        type = v->is_text() ? v->as_text() : QString();
    QString layer = QStringLiteral("Draw");
    if (const DataValue* v = d.find(QStringLiteral("layer")))
        layer = v->is_text() ? v->as_text() : QString();

    DataMap data_out;
    for (const auto& [key, value] : data_in)
        data_out.set(key, read_entry(key, value));
    // The new element takes a fresh uid, as the dictionary form carries none.
    return DrawElement(type, std::move(data_out), layer);
}
