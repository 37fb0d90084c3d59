/*
 * Moves data between loosely typed values, JSON and the disk. Vertices are read strictly and
 * written back as lists that the reader accepts. The JSON writer walks a DataValue recursively and
 * sends reals and text through helpers of their own. Its templates are compiled here for the two
 * writer types of the header.
 */
#include "standalone/standalone_io.h"

#include "app/errors.h"
#include "app/runtime_bootstrap.h"
#include "model/numbers.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <cmath>

void save_file_whole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw FileError(f.errorString());
    // A short write counts as a failure just as an error does. The reason is copied before the
    // cancelling, so that it tells of the write.
    if (f.write(bytes) != bytes.size()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        throw FileError(reason);
    }
    if (!f.commit())
        throw FileError(f.errorString());
}

Vertex3 vertex_from(const DataValue& v)
{
    auto num = [](const DataValue& d) {
        if (!d.is_number())
            throw DataError(QStringLiteral("a vertex coordinate is not a number"));
        return d.to_double();
    };
    // A pair is a type apart from a list, so it is tested on its own. Both (1, 2) and [1, 2]
    // become (1, 2, 0).
    if (v.is_pair())
        return {num(v.first()), num(v.second()), 0.0};
    if (!v.is_list())
        throw DataError(QStringLiteral("a vertex is not a list of coordinates"));
    const DataList& l = v.as_list();
    if (l.size() == 2)
        return {num(l[0]), num(l[1]), 0.0};
    if (l.size() != 3)
        throw DataError(QStringLiteral("a vertex needs three coordinates"));
    return {num(l[0]), num(l[1]), num(l[2])};
}

std::vector<Vertex3> vertices_from(const DataValue& list)
{
    if (!list.is_list())
        throw DataError(QStringLiteral("the vertices are not a list"));
    std::vector<Vertex3> out;
    out.reserve(list.as_list().size());
    for (const DataValue& v : list.as_list())
        out.push_back(vertex_from(v));
    return out;
}

DataValue vertex_value(const Vertex3& v)
{
    return DataList{v[0], v[1], v[2]};
}

template <class Writer> void write_json_real(Writer& w, double v)
{
    // Must come before the raw write: the writer copies a raw value unchecked, so an infinity
    // would end up in the output as broken JSON.
    if (!std::isfinite(v))
        throw DataError(QStringLiteral("JSON has no form for the number %1").arg(shortest_real(v)));
    const QByteArray s = shortest_real(v).toLatin1();
    // The writer's RawNumber quotes its text (RapidJSON 1.1.0); a raw value does not.
    w.RawValue(s.constData(), static_cast<std::size_t>(s.size()), rapidjson::kNumberType);
}

// A DataError from a nested real leaves the writer's buffer half filled; the caller must drop it.
template <class Writer> void write_json(Writer& w, const DataValue& v)
{
    switch (v.type()) {
    case DataValue::Type::Null: w.Null(); break;
    case DataValue::Type::Bool: w.Bool(v.as_bool()); break;
    case DataValue::Type::Int: w.Int64(v.as_int()); break;
    case DataValue::Type::Real: write_json_real(w, v.as_real()); break;
    case DataValue::Type::Text: write_json_text(w, v.as_text()); break;
    case DataValue::Type::Pair:
        w.StartArray();
        write_json(w, v.first());
        write_json(w, v.second());
        w.EndArray();
        break;
    case DataValue::Type::List:
        w.StartArray();
        for (const DataValue& e : v.as_list())
            write_json(w, e);
        w.EndArray();
        break;
    case DataValue::Type::Map:
        w.StartObject();
        for (const auto& [k, e] : v.as_map()) {
            write_json_text(w, k);
            write_json(w, e);
        }
        w.EndObject();
        break;
    }
}

// The template bodies are in this file, so a further writer type needs its lines here and in the
// header, or it does not link.
template void write_json<AsciiJsonWriter>(AsciiJsonWriter&, const DataValue&);
template void write_json<Utf8JsonWriter>(Utf8JsonWriter&, const DataValue&);
template void write_json_real<AsciiJsonWriter>(AsciiJsonWriter&, double);
template void write_json_real<Utf8JsonWriter>(Utf8JsonWriter&, double);

QString standalone_resource_file(const QString& relative)
{
    QStringList folders{program_folder(), executable_dir()};
#ifdef TESKAR_SOURCE_RESOURCES
    folders << QString::fromUtf8(TESKAR_SOURCE_RESOURCES);
#endif
    folders << QDir::currentPath();
    // An empty folder must be skipped: QDir takes an empty path as the working directory, which
    // would then be searched too early.
    for (const QString& f : folders)
        if (!f.isEmpty() && QFileInfo(QDir(f).filePath(relative)).isFile())
            return QDir(f).filePath(relative);
    return QString();
}
