#pragma once
#include <QRectF>
// The generated fills of the area kinds, one slot per kind, keyed on (list generation,
// list length, survey-scale text): a fill is generated once and painted many times, and
// the plan outputs read the same entries. Entries leave out records of fewer than 3
// contour points; an entry's position is the position area keys carry, source_index
// leads back to the record. A record's stored fill lists replace the generated ones.
// Widget-free.
#include "areas/area_fill_builders.h"
#include "areas/reed_pattern.h"
#include "model/model_list.h"
#include "model/scene_state.h"
#include "model/symbol_records.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct AreaFillEntry {
    std::vector<QPointF> contour;
    int source_index = 0;
    AreaFillGeometry fill;
    QString symbol_id;
    QString block_name;
    std::vector<FillBlockPlacement> placements;
    // The box of the placements' anchors, and whether they all place one block (then a
    // frame can pass over the whole area when the box with its signs' reach is out of view).
    QRectF placement_anchors;
    bool placements_one_block = false;
    std::vector<SurfaceOutlineMark> outline_marks;
    std::vector<FillSegment> hex_mesh_segments;
};

struct AreaFillPayload {
    std::vector<AreaFillEntry> areas;
};

// The kinds with a slot: the twenty of the plan's fills, and gravel and boulder, whose
// polygons would otherwise be generated (and the boulder file read) every frame. Talus
// draws the circles stored with its records.
const std::vector<QString>& area_fill_cached_kinds();
bool area_fill_kind_is_cached(const QString& kind);

// What a cache build reads besides the records: the pattern files, read once per build.
struct AreaFillSources {
    std::optional<ReedPattern> reed;
    std::optional<std::vector<QPointF>> boulder;
};
AreaFillSources load_area_fill_sources(const QString& kind);

// The generated entry of one record (its stored lists already laid over).
AreaFillEntry build_area_fill_entry(const QString& kind, const AreaSymbolRecord& record, int source_index, double k,
                                    const AreaFillSources& sources);
// The same from a copied outline, symbol and stored lists (the plan outputs' snapshots).
AreaFillEntry build_area_fill_entry(const QString& kind, const std::vector<QPointF>& contour, const QString& symbol_id,
                                    const AreaStoredFill& stored, double k, const AreaFillSources& sources);
// The entries of a kind's list; throws std::invalid_argument for a kind without a slot.
AreaFillPayload build_area_fill_payload(const QString& kind, const std::vector<AreaSymbolRecord>& records, double k);

struct AreaFillHandle {
    std::uint64_t generation = 0;
    std::size_t size = 0;
    QString survey_scale;
    bool operator==(const AreaFillHandle& o) const
    {
        return generation == o.generation && size == o.size && survey_scale == o.survey_scale;
    }
};

class AreaFillCaches {
public:
    // The payload of the kind's list (empty for an empty list, whose slot is dropped);
    // throws std::invalid_argument for a kind without a slot. A failed build drops the
    // slot, so the next call builds again.
    std::shared_ptr<const AreaFillPayload> get(const QString& kind, const ModelList<AreaSymbolRecord>& list,
                                               const QString& survey_scale);
    void invalidate_all();
    void invalidate(const QString& kind);
    // How many payloads have been built (for tests and benchmarks).
    std::uint64_t builds() const { return builds_; }

private:
    std::map<QString, LayerCache<AreaFillHandle, std::shared_ptr<const AreaFillPayload>>> slots_;
    std::uint64_t builds_ = 0;
};
