#pragma once
// Small helpers shared by the standalone services: whole-file writes, vertices from
// loosely typed values, and JSON values written with the shortest real form.
#include "model/data_value.h"

#include <QByteArray>
#include <QString>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <array>
#include <vector>

using Vertex3 = std::array<double, 3>;

// A file shipped with the program, given relative to its folder: looked up in the
// program's folder, the executable's folder and the source tree's resources/ (a run
// from a build folder), and only then in the working directory, so that a file of that
// name in the current folder never replaces the program's own. Empty when none has it.
QString standalone_resource_file(const QString& relative);

// Writes the bytes in one step (QSaveFile): a failed write leaves no partial file and
// an existing one unchanged. Throws FileError with the system's reason.
void save_file_whole(const QString& path, const QByteArray& bytes);

// (x, y, z) from a list or pair of numbers; a two-number value takes z = 0. Throws
// DataError for anything else.
Vertex3 vertex_from(const DataValue& v);
// Every vertex of a list value; throws DataError when it is not a list.
std::vector<Vertex3> vertices_from(const DataValue& list);
DataValue vertex_value(const Vertex3& v);

// Every character outside ASCII escaped, indent 2.
using AsciiJsonWriter =
    rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>>;
// Non-ASCII characters kept as UTF-8, indent 2.
using Utf8JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>>;

// Reals in their shortest form; a non-finite real throws DataError (JSON has no form
// for it). Pairs are written as two-item arrays.
template <class Writer> void write_json(Writer& w, const DataValue& v);
template <class Writer> void write_json_real(Writer& w, double v);
template <class Writer> void write_json_text(Writer& w, const QString& s)
{
    const QByteArray u = s.toUtf8();
    w.String(u.constData(), static_cast<rapidjson::SizeType>(u.size()));
}

extern template void write_json<AsciiJsonWriter>(AsciiJsonWriter&, const DataValue&);
extern template void write_json<Utf8JsonWriter>(Utf8JsonWriter&, const DataValue&);
extern template void write_json_real<AsciiJsonWriter>(AsciiJsonWriter&, double);
extern template void write_json_real<Utf8JsonWriter>(Utf8JsonWriter&, double);
