#pragma once
// The project reader's type-checked readers of single records, for code that reads a
// project file's members one by one (Merge projects). Each throws ProjectReadError when a
// value has the wrong type; a missing member reads as its default.
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "project/project_document.h"

#include <rapidjson/document.h>

#include <vector>

namespace project::read_values {

using Value = rapidjson::Value;

// The object itself, or a throw when it is not one.
const Value& record(const Value& v);
// A member that is an object; a missing one reads as an empty object.
const Value& object_member(const Value& obj, const char* key);
// A member that is an array; a missing one reads as an empty array.
const Value& array_member(const Value& obj, const char* key);
// A member as is, or an empty object when it is missing.
const Value& member_or_empty(const Value& obj, const char* key);
double number(const Value& obj, const char* key);
QString text(const Value& obj, const char* key);
// A point record as Open reads it: name, position, height, annotation, marker style and
// the situational flag.
PointPtr point_record(const Value& v);
ElevationContour contour_record(const Value& v);
// A hachure as {e1, n1, e2, n2} or four numbers.
ReliefStroke stroke_record(const Value& v);
std::vector<TalusCircle> talus_circles(const Value& r);
std::vector<ReliefCircle> relief_circles(const Value& r);

} // namespace project::read_values
