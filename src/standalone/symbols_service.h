#pragma once
// Standalone topographic symbols: nine built-in definitions, a list of placed symbols
// with filters and counts, and their DXF and JSON files. Failures are logged
// (category "teskar.standalone.symbols", errors shown by default) and turned into
// results; nothing is thrown.
#include "model/data_value.h"
#include "standalone/standalone_io.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lc_standalone_symbols)

struct TopographicSymbol {
    QString name;
    QString category;
    QString symbol_type; // "area", "line" or "point"
    std::vector<Vertex3> coordinates;
    DataMap properties;
    QString layer = QStringLiteral("TOPOGRAPHIC_SYMBOLS");
    int color = 1;

    bool operator==(const TopographicSymbol& o) const;
    bool operator!=(const TopographicSymbol& o) const { return !(*this == o); }
    // "TopographicSymbol(Лес, area, 3 points)".
    QString to_string() const;
};

struct SymbolDefinition {
    QString name;
    QString category;
    QString symbol_type;
    QString pattern;
    int color = 1;
    QString description;
};

class TopographicSymbolsService {
public:
    TopographicSymbolsService();

    std::vector<TopographicSymbol> symbols;
    // Definition key -> definition, in the built-in order.
    std::vector<std::pair<QString, SymbolDefinition>> symbol_definitions;

    // key: a definition key; nullopt (and a log) for an unknown one.
    std::optional<TopographicSymbol> add_symbol(const QString& key, const std::vector<Vertex3>& coordinates,
                                                std::optional<DataMap> properties = std::nullopt);
    bool remove_symbol(const TopographicSymbol& symbol);
    std::vector<TopographicSymbol> get_symbols_by_category(const QString& category) const;
    std::vector<TopographicSymbol> get_symbols_by_type(const QString& symbol_type) const;
    QStringList get_available_symbol_types() const;
    std::optional<SymbolDefinition> get_symbol_definition(const QString& key) const;
    bool export_symbols_to_dxf(const QString& filename) const;
    // UTF-8, indent 2, written whole: a failure leaves no partial file.
    bool export_symbols_to_json(const QString& filename) const;
    // The file is read and checked whole before the list is replaced: a failure
    // leaves the list as it was.
    bool import_symbols_from_json(const QString& filename);
    void clear_all_symbols();
    DataMap get_statistics() const;
};
