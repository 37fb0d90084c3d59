/*
 * Builds the canvas's text editing runtime and destroys it with the record.
 */
#include "edit/edit_runtimes.h"

EditRuntimes::EditRuntimes(DrawingWidget* canvas)
    : edit_text_runtime(std::make_unique<EditTextRuntime>(canvas))
{
}

EditRuntimes::~EditRuntimes() = default;
