/*
 * Converts between DataValue trees and RapidJSON values, and between those values and JSON text.
 * parse_document fills a document whose root from_json can turn into a DataValue; to_json builds a
 * tree that write_pretty can print. Both tree conversions recurse, one call per value. What
 * to_json builds draws its strings, arrays and members from the allocator passed in, so that
 * allocator must outlive the result.
 */
#include "model/json_value.h"

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace json_value {

namespace {

// The top value is at level 1, and only arrays and objects are held to the limit: a number inside
// the 256th nested array sits at depth 257 and passes, while an array there throws. The limit
// bounds the recursion here, which the iterative parser does not do for this function.
DataValue from_json_at(const rapidjson::Value& v, int depth)
{
    if (depth > kMaxDepth && (v.IsArray() || v.IsObject()))
        throw std::runtime_error("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
    switch (v.GetType()) {
    case rapidjson::kNullType: return DataValue();
    case rapidjson::kFalseType: return DataValue(false);
    case rapidjson::kTrueType: return DataValue(true);
    case rapidjson::kStringType: return DataValue(QString::fromUtf8(v.GetString(), static_cast<int>(v.GetStringLength())));
    case rapidjson::kNumberType:
        // Asked first, so whole numbers stay integers as far as they fit. 9223372036854775808 is
        // one too large for int64 and becomes a double; a number written as 1.0 is already a
        // double to RapidJSON.
        if (v.IsInt64())
            return DataValue(static_cast<std::int64_t>(v.GetInt64()));
        if (v.IsUint64())
            return DataValue(static_cast<double>(v.GetUint64()));
        return DataValue(v.GetDouble());
    case rapidjson::kArrayType: {
        DataList l;
        l.reserve(v.Size());
        for (const auto& x : v.GetArray())
            l.push_back(from_json_at(x, depth + 1));
        return DataValue(std::move(l));
    }
    case rapidjson::kObjectType: {
        DataMap m;
        for (const auto& e : v.GetObject())
            m.set(QString::fromUtf8(e.name.GetString(), static_cast<int>(e.name.GetStringLength())), from_json_at(e.value, depth + 1));
        return DataValue(std::move(m));
    }
    }
    return DataValue();
}

} // namespace

DataValue from_json(const rapidjson::Value& v) { return from_json_at(v, 1); }

static void set_string(rapidjson::Value& out, const QString& s, rapidjson::Document::AllocatorType& alloc)
{
    const QByteArray u = s.toUtf8();
    // The overload with the allocator copies the characters; u is gone when this function returns.
    out.SetString(u.constData(), static_cast<rapidjson::SizeType>(u.size()), alloc);
}

void to_json(const DataValue& d, rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc)
{
    switch (d.type()) {
    case DataValue::Type::Null: out.SetNull(); break;
    case DataValue::Type::Bool: out.SetBool(d.as_bool()); break;
    case DataValue::Type::Int: out.SetInt64(d.as_int()); break;
    case DataValue::Type::Real: out.SetDouble(d.as_real()); break;
    case DataValue::Type::Text: set_string(out, d.as_text(), alloc); break;
    case DataValue::Type::Pair: {
        out.SetArray();
        rapidjson::Value a, b;
        to_json(d.first(), a, alloc);
        to_json(d.second(), b, alloc);
        out.PushBack(a, alloc);
        out.PushBack(b, alloc);
        break;
    }
    case DataValue::Type::List:
        out.SetArray();
        // Sized once, because the pool allocator does not take back the blocks that a growing
        // array leaves behind.
        out.Reserve(static_cast<rapidjson::SizeType>(d.as_list().size()), alloc);
        for (const auto& x : d.as_list()) {
            rapidjson::Value item;
            to_json(x, item, alloc);
            out.PushBack(item, alloc);
        }
        break;
    case DataValue::Type::Map:
        out.SetObject();
        for (const auto& e : d.as_map()) {
            rapidjson::Value k, item;
            set_string(k, e.first, alloc);
            to_json(e.second, item, alloc);
            // AddMember takes over k and item, leaving both null, and does not look for an equal
            // name already there.
            out.AddMember(k, item, alloc);
        }
        break;
    }
}

void parse_document(const QByteArray& text, rapidjson::Document& doc)
{
    // Looks at the raw bytes before Parse does, so a BOM is refused whatever the parser would make
    // of it.
    if (text.startsWith("\xEF\xBB\xBF"))
        throw std::runtime_error("Unexpected UTF-8 BOM at the start of the file");
    doc.Parse<kParseFlags>(text.constData(), static_cast<std::size_t>(text.size()));
    if (doc.HasParseError())
        throw std::runtime_error(std::string(rapidjson::GetParseError_En(doc.GetParseError())) + " (offset " +
                                 std::to_string(doc.GetErrorOffset()) + ")");
}

namespace {

// PrettyWriter of RapidJSON 1.1 drops its write flags, so it cannot write NaN or
// Infinity itself: this handler writes them as bare words through RawValue.
class PrettyNanWriter {
public:
    using Ch = char;
    // w_ keeps a reference to buf, which must outlive this object.
    explicit PrettyNanWriter(rapidjson::StringBuffer& buf) : w_(buf) {}
    void set_indent(unsigned n) { w_.SetIndent(' ', n); }
    bool Null() { return w_.Null(); }
    bool Bool(bool b) { return w_.Bool(b); }
    bool Int(int i) { return w_.Int(i); }
    bool Uint(unsigned u) { return w_.Uint(u); }
    bool Int64(int64_t i) { return w_.Int64(i); }
    bool Uint64(uint64_t u) { return w_.Uint64(u); }
    bool Double(double d)
    {
        // RawValue puts the comma and indentation in front as for other values and copies exactly
        // the given number of characters, so each length must match its word.
        if (std::isnan(d))
            return w_.RawValue("NaN", 3, rapidjson::kNumberType);
        if (std::isinf(d))
            return d > 0 ? w_.RawValue("Infinity", 8, rapidjson::kNumberType)
                         : w_.RawValue("-Infinity", 9, rapidjson::kNumberType);
        return w_.Double(d);
    }
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy) { return w_.RawNumber(s, n, copy); }
    bool String(const Ch* s, rapidjson::SizeType n, bool copy) { return w_.String(s, n, copy); }
    bool StartObject() { return w_.StartObject(); }
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy) { return w_.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType n) { return w_.EndObject(n); }
    bool StartArray() { return w_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return w_.EndArray(n); }

private:
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w_;
};

} // namespace

QByteArray write_pretty(const rapidjson::Value& v, int indent)
{
    rapidjson::StringBuffer buf;
    PrettyNanWriter w(buf);
    w.set_indent(static_cast<unsigned>(indent));
    v.Accept(w);
    // Copies the text out, since buf ends with this function.
    return QByteArray(buf.GetString(), static_cast<int>(buf.GetSize()));
}

} // namespace json_value
