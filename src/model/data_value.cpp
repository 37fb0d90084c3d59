/*
 * Stores dynamic values and the ordered maps that hold them. DataMap searches a vector from the
 * front, so keys keep their insertion order and lookup time grows with the map. Copying a
 * DataValue shares its pair, list or map; as_list_mut and as_map_mut split off a private copy
 * before a change, and deep_copy separates the whole tree at once.
 */
#include "model/data_value.h"

DataMap::DataMap(std::initializer_list<Entry> init)
{
    // Goes through set(), so a key given twice keeps its first position and its last value.
    for (const auto& e : init)
        set(e.first, e.second);
}

const DataValue* DataMap::find(const QString& key) const
{
    for (const auto& e : entries_)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

DataValue* DataMap::find(const QString& key)
{
    for (auto& e : entries_)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

void DataMap::set(const QString& key, DataValue value)
{
    if (DataValue* v = find(key))
        *v = std::move(value);
    else
        entries_.emplace_back(key, std::move(value));
}

DataValue& DataMap::operator[](const QString& key)
{
    if (DataValue* v = find(key))
        return *v;
    // Even a read of an absent key adds a Null entry. The reference lasts until the next insertion
    // or removal, since the vector may move its items.
    entries_.emplace_back(key, DataValue());
    return entries_.back().second;
}

DataValue DataMap::value(const QString& key, const DataValue& def) const
{
    const DataValue* v = find(key);
    return v ? *v : def;
}

bool DataMap::remove(const QString& key)
{
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    return false;
}

bool DataMap::operator==(const DataMap& o) const
{
    if (entries_.size() != o.entries_.size())
        return false;
    // Position counts: {a: 1, b: 2} differs from {b: 2, a: 1}.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first != o.entries_[i].first || entries_[i].second != o.entries_[i].second)
            return false;
    return true;
}

DataValue DataValue::pair(DataValue a, DataValue b)
{
    DataValue v;
    v.v_ = DataPair(std::make_shared<DataValue>(std::move(a)), std::make_shared<DataValue>(std::move(b)));
    return v;
}

double DataValue::to_double(double def) const
{
    if (is_int())
        return static_cast<double>(as_int());
    if (is_real())
        return as_real();
    return def;
}

DataList& DataValue::as_list_mut()
{
    auto& p = std::get<std::shared_ptr<DataList>>(v_);
    // Another holder keeps the old list. The copy is one level deep: inner lists stay shared until
    // their own as_list_mut call.
    if (p.use_count() > 1)
        p = std::make_shared<DataList>(*p);
    return *p;
}

DataMap& DataValue::as_map_mut()
{
    auto& p = std::get<std::shared_ptr<DataMap>>(v_);
    if (p.use_count() > 1)
        p = std::make_shared<DataMap>(*p);
    return *p;
}

bool DataValue::truthy() const
{
    switch (type()) {
    case Type::Null: return false;
    case Type::Bool: return as_bool();
    case Type::Int: return as_int() != 0;
    case Type::Real: return as_real() != 0.0;
    case Type::Text: return !as_text().isEmpty();
    // A pair is true even when both halves are Null.
    case Type::Pair: return true;
    case Type::List: return !as_list().empty();
    case Type::Map: return !as_map().empty();
    }
    return false;
}

bool DataValue::operator==(const DataValue& o) const
{
    if (is_number() && o.is_number()) {
        // Integers compare as integers because a double rounds large ones: 9007199254740993 and
        // 9007199254740992 would come out equal.
        if (is_int() && o.is_int())
            return as_int() == o.as_int();
        return to_double() == o.to_double();
    }
    if (type() != o.type())
        return false;
    switch (type()) {
    case Type::Null: return true;
    case Type::Bool: return as_bool() == o.as_bool();
    case Type::Text: return as_text() == o.as_text();
    case Type::Pair: return first() == o.first() && second() == o.second();
    case Type::List: return as_list() == o.as_list();
    case Type::Map: return as_map() == o.as_map();
    // Int and Real have been settled above, so no valid kind ends here.
    default: return false;
    }
}

DataValue DataValue::deep_copy() const
{
    switch (type()) {
    case Type::Pair: return pair(first().deep_copy(), second().deep_copy());
    case Type::List: {
        DataList l;
        l.reserve(as_list().size());
        for (const auto& x : as_list())
            l.push_back(x.deep_copy());
        return DataValue(std::move(l));
    }
    case Type::Map: {
        DataMap m;
        for (const auto& e : as_map())
            m.set(e.first, e.second.deep_copy());
        return DataValue(std::move(m));
    }
    default: return *this;
    }
}
