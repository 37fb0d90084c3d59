#pragma once
// A drawing or annotation object that is not a survey point, surface record or symbol.
#include "model/data_value.h"

#include <QString>

#include <cstdint>
#include <memory>

struct DrawElement {
    QString element_type;
    DataMap data;
    QString layer = QStringLiteral("Draw");
    bool draw = true;
    // Run-time identity (scene keys of kind "draw", dimension parents): a serial number
    // given at creation and kept by undo and redo.
    std::uint64_t uid = next_uid();

    DrawElement() = default;
    DrawElement(QString type, DataMap d, QString layer_ = QStringLiteral("Draw"))
        : element_type(std::move(type)), data(std::move(d)), layer(std::move(layer_)) {}

    static std::uint64_t next_uid()
    {
        static std::uint64_t counter = 0;
        return ++counter;
    }

    // Dictionary form {"element_type", "data", "layer", "draw"}: pairs of the data map,
    // and pairs inside its lists, become two-item lists.
    DataMap to_dict() const;
    // Builds an element from its dictionary form, turning the two-item lists under the
    // keys that hold positions back into pairs. "draw" is not read (always true).
    // Throws DataError when d is not a map or its "data" is not a map.
    static DrawElement from_dict(const DataValue& d);
    static DrawElement from_dict(const DataMap& d);
};

using DrawElementPtr = std::shared_ptr<DrawElement>;
