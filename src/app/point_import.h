#pragma once
// Survey-point import from text, DXF and GeoJSON files: the readers only. They build
// the points and report what they skipped; they never touch the project.
//
// Axes: text files hold name, north, east, height; in DXF and GeoJSON x is east and
// y is north, heights come from z.
#include "model/point.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace point_import {

// ---- Text files ----------------------------------------------------------------------

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(const char* data, std::size_t size);
// Windows-1251; nullopt when a byte has no character there (0x98).
std::optional<QString> decode_cp1251(const QByteArray& bytes);
// The file content as text: UTF-8, else Windows-1251, else Latin-1 (always succeeds).
// A UTF-8 byte-order mark is dropped so that it does not end up in the first name.
QString decode_points_text(const QByteArray& bytes);
// Reads a whole file and decodes it; throws std::runtime_error with the reason when the
// file cannot be read.
QString read_points_text_file(const QString& path);

struct TextParseResult {
    std::vector<PointPtr> points;
    // One "Warning: Invalid line N: <line> - <reason>" per line whose number fields do
    // not read, in line order.
    QStringList warnings;
};

// One point per line: fields split at runs of commas, semicolons and white space; name,
// north, east, height, then an optional annotation cut to 20 characters. Empty lines,
// "#" comments and lines of fewer than four fields are skipped silently; lines whose
// numbers do not read (or are not finite) are skipped with a warning.
TextParseResult parse_points_text(const QString& text);
// The lines of d[b, e) by the same rules, numbered from first_line; returns how many
// lines the range holds (an empty one after a final line break included).
int parse_range_of_text(const QChar* d, int b, int e, int first_line, TextParseResult& result);
// parse_points_text(decode_points_text(bytes)), large inputs decoded and parsed in
// parallel parts cut at line feeds (threads 0: the machine's cores, at most 16).
TextParseResult parse_points_bytes(const QByteArray& bytes, unsigned threads = 0);
// Reads a whole file and parses it so; throws std::runtime_error with the reason when
// the file cannot be read.
TextParseResult read_points_text_file_parsed(const QString& path);

// ---- Names of numbered imports -------------------------------------------------------

// The number after the largest whole-number name among the points (1 when there is
// none), so that numbered imports never repeat an existing name.
std::uint64_t next_point_number(const std::vector<PointPtr>& points);

// ---- DXF -------------------------------------------------------------------------------

struct DxfParseResult {
    std::vector<PointPtr> points;
    // Not empty when the file could not be read; the points are then empty too.
    QString error;
};

// The 3D vertices of the model-space entities in stored order (block references are not
// expanded, paper space is not visited), named first_number, first_number + 1, ...
// Vertices at z exactly 0 or without z are left out, except that faces and meshes keep
// z 0. Any failure empties the result.
DxfParseResult parse_points_dxf(const QString& path, std::uint64_t first_number = 1);
DxfParseResult parse_points_dxf_bytes(const QByteArray& bytes, std::uint64_t first_number = 1);

// ---- GeoJSON ---------------------------------------------------------------------------

enum class GeoJsonStatus {
    ok,                // the features were read (points may still be empty)
    invalid_structure, // top level not an object, or no "features", or null "features"
    error,             // unreadable JSON or a malformed part; `error` says what
};

struct GeoJsonParseResult {
    GeoJsonStatus status = GeoJsonStatus::ok;
    QString error;
    // Empty unless status is ok: a file that fails part-way yields nothing.
    std::vector<PointPtr> points;
    int with_height = 0;
};

// Point and MultiPoint geometries of the features, in order, named first_number, ...;
// positions without a height are situational points.
GeoJsonParseResult parse_points_geojson(const QByteArray& bytes, std::uint64_t first_number = 1);

} // namespace point_import
