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
};

using DrawElementPtr = std::shared_ptr<DrawElement>;
