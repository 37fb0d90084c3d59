#pragma once

#include <optional>

class DataMap;

// A finite number stored under key, as a number or as numeric text; nothing otherwise.
std::optional<double> finite_number_in(const DataMap& map, const char* key);
