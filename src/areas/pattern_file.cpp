/*
 * Parses a JSON file into a document and turns its point arrays into vectors, rejecting wrong
 * shapes before any value is read.
 */
#include "areas/pattern_file.h"

#include <QFile>

std::optional<rapidjson::Document> read_pattern_json_object(const QString& path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = f.readAll();
    rapidjson::Document doc;
    doc.Parse(text.constData(), static_cast<std::size_t>(text.size()));
    if (doc.HasParseError() || !doc.IsObject())
        return std::nullopt;
    return doc;
}

std::optional<std::vector<QPointF>> read_pattern_points(const rapidjson::Value& value)
{
    if (!value.IsArray())
        return std::nullopt;
    std::vector<QPointF> out;
    out.reserve(value.Size());
    for (const rapidjson::Value& p : value.GetArray()) {
        // One bad item rejects the whole array: [[1, 2], [3]] gives nothing, whereas [] gives an
        // empty vector.
        if (!p.IsArray() || p.Size() != 2 || !p[0].IsNumber() || !p[1].IsNumber())
            return std::nullopt;
        out.emplace_back(p[0].GetDouble(), p[1].GetDouble());
    }
    return out;
}
