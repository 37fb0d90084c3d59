#!/usr/bin/env bash
# Draws docs/screenshot.png again: the main window offscreen on a generated survey with
# its TIN and contours (tools/screenshot.cpp). Needs the build of scripts/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${TESKAR_JOBS:-$(nproc)}" --target teskar_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen ./build/teskar_screenshot docs/screenshot.png
echo "docs/screenshot.png written"
