#pragma once
// The end of a transform or offset mode as the window shows it: the cursor follows, the
// command strip (with its prompt and fields) goes, the canvas repaints.
class CanvasTool;

void leave_transform_strip(CanvasTool& tool);
