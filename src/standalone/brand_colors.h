#pragma once
// The brand colour map of the standalone shell: "resources/colors/brand_colors.json"
// under the program folder, a list "brandColors" of {"name", "hex"} entries.
#include <QString>

#include <utility>
#include <vector>

using BrandColors = std::vector<std::pair<QString, QString>>; // name -> "#RRGGBB", file order

// The three colours used when the file is missing or broken.
BrandColors fallback_brand_colors();

struct BrandColorsResult {
    BrandColors colors;
    // Empty on success or when the file is missing (then colors are the fallback);
    // otherwise the reason, and colors are the fallback.
    QString error;
};

// Reads the file at path; a file without "brandColors" gives an empty map. An entry
// without "name" or "hex" is an error (the entries read before it are dropped).
BrandColorsResult read_brand_colors(const QString& path);
// The same for the file found under the program folder.
BrandColorsResult load_brand_colors();
// The relative path looked up by load_brand_colors().
QString brand_colors_relative_path();
