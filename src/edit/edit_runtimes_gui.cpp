#include "edit/edit_runtimes.h"

EditRuntimes::EditRuntimes(DrawingWidget* canvas)
    : edit_transform_runtime(std::make_unique<EditTransformRuntime>(canvas)),
      edit_trim_runtime(std::make_unique<EditTrimRuntime>(canvas)),
      edit_offset_runtime(std::make_unique<EditOffsetRuntime>(canvas)),
      edit_extend_runtime(std::make_unique<EditExtendRuntime>(canvas)),
      edit_split_runtime(std::make_unique<EditSplitRuntime>(canvas)),
      edit_connect_runtime(std::make_unique<EditConnectRuntime>(canvas)),
      edit_smooth_polyline_runtime(std::make_unique<EditSmoothPolylineRuntime>(canvas)),
      edit_text_runtime(std::make_unique<EditTextRuntime>(canvas))
{
}

EditRuntimes::~EditRuntimes() = default;
