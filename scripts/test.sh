#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKAR_TESTS=ON -DTESKAR_BENCH=ON
cmake --build build -j"${TESKAR_JOBS:-$(nproc)}"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"${TESKAR_JOBS:-$(nproc)}"
