#pragma once
// DataValue <-> JSON. Pairs are written as two-item arrays; arrays read back as lists
// (the readers that know a key's shape turn two-item arrays into pairs themselves).
#include "model/data_value.h"

#include <rapidjson/document.h>

#include <QByteArray>

namespace json_value {

// RapidJSON parse flags used by every reader: full precision, NaN/Infinity words,
// UTF-8 validation, and the iterative parser, whose stack use does not grow with the
// nesting (a file of a million nested arrays is an error, not a crash).
constexpr unsigned kParseFlags = rapidjson::kParseFullPrecisionFlag | rapidjson::kParseNanAndInfFlag |
                                 rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;

// Deepest nesting of arrays and objects from_json converts; no file the program writes
// comes near it.
constexpr int kMaxDepth = 256;

// Throws std::runtime_error for a value nested deeper than kMaxDepth.
DataValue from_json(const rapidjson::Value& v);
void to_json(const DataValue& d, rapidjson::Value& out, rapidjson::Document::AllocatorType& alloc);

// Parses UTF-8 JSON text (a BOM is refused); throws std::runtime_error with the
// parser's message and offset.
void parse_document(const QByteArray& text, rapidjson::Document& doc);
// Writes a document pretty-printed with the given indent, non-ASCII kept, NaN and
// Infinity as bare words, no final newline.
QByteArray write_pretty(const rapidjson::Value& v, int indent = 4);

} // namespace json_value
