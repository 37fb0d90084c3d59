#pragma once
// One value type for every dynamic map of the model (drawing-element data, settings
// sections, style overrides). Integer and real stay apart, and a pair is not a
// two-item list: the file readers' rules depend on both.
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

class DataValue;
class DataMap;

using DataList = std::vector<DataValue>;
using DataPair = std::pair<std::shared_ptr<DataValue>, std::shared_ptr<DataValue>>;

// Insertion-ordered map from text to DataValue.
class DataMap {
public:
    using Entry = std::pair<QString, DataValue>;

    DataMap() = default;
    DataMap(std::initializer_list<Entry> init);

    bool contains(const QString& key) const { return find(key) != nullptr; }
    const DataValue* find(const QString& key) const;
    DataValue* find(const QString& key);
    // Inserts at the end or replaces in place (keeping the key's position).
    void set(const QString& key, DataValue value);
    DataValue& operator[](const QString& key);
    // Value for key, or the given default when absent.
    DataValue value(const QString& key, const DataValue& def) const;
    bool remove(const QString& key);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }
    bool operator==(const DataMap& o) const;
    bool operator!=(const DataMap& o) const { return !(*this == o); }

private:
    std::vector<Entry> entries_;
};

class DataValue {
public:
    enum class Type { Null, Bool, Int, Real, Text, Pair, List, Map };

    DataValue() = default;
    DataValue(std::nullptr_t) {}
    DataValue(bool b) : v_(b) {}
    DataValue(int i) : v_(static_cast<std::int64_t>(i)) {}
    DataValue(std::int64_t i) : v_(i) {}
    DataValue(double d) : v_(d) {}
    DataValue(const QString& s) : v_(s) {}
    DataValue(const char* s) : v_(QString::fromUtf8(s)) {}
    DataValue(DataList l) : v_(std::make_shared<DataList>(std::move(l))) {}
    DataValue(DataMap m) : v_(std::make_shared<DataMap>(std::move(m))) {}
    static DataValue pair(DataValue a, DataValue b);
    static DataValue pair(double a, double b) { return pair(DataValue(a), DataValue(b)); }

    Type type() const { return static_cast<Type>(v_.index()); }
    bool is_null() const { return type() == Type::Null; }
    bool is_bool() const { return type() == Type::Bool; }
    bool is_int() const { return type() == Type::Int; }
    bool is_real() const { return type() == Type::Real; }
    bool is_number() const { return is_int() || is_real(); }
    bool is_text() const { return type() == Type::Text; }
    bool is_pair() const { return type() == Type::Pair; }
    bool is_list() const { return type() == Type::List; }
    bool is_map() const { return type() == Type::Map; }

    bool as_bool() const { return std::get<bool>(v_); }
    std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
    double as_real() const { return std::get<double>(v_); }
    // A number as double (int or real); 0.0 for anything else.
    double to_double(double def = 0.0) const;
    const QString& as_text() const { return std::get<QString>(v_); }
    const DataValue& first() const { return *std::get<DataPair>(v_).first; }
    const DataValue& second() const { return *std::get<DataPair>(v_).second; }
    const DataList& as_list() const { return *std::get<std::shared_ptr<DataList>>(v_); }
    DataList& as_list_mut();
    const DataMap& as_map() const { return *std::get<std::shared_ptr<DataMap>>(v_); }
    DataMap& as_map_mut();

    // Truth rule of the files: false, null, 0 and an empty text are false.
    bool truthy() const;

    // Deep equality (int 1 and real 1.0 compare equal, as numbers do in the files' language).
    bool operator==(const DataValue& o) const;
    bool operator!=(const DataValue& o) const { return !(*this == o); }

    // Deep copy: lists and maps are shared by pointer otherwise.
    DataValue deep_copy() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, DataPair,
                 std::shared_ptr<DataList>, std::shared_ptr<DataMap>>
        v_;
};
