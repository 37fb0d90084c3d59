#!/bin/sh
# Builds the libFuzzer target of the DXF reader with clang (address and undefined
# behaviour sanitizers) and runs it on the fixtures for the given number of seconds.
# Crashing inputs land in tests/fixtures/dxf/fuzz/ to become regression fixtures.
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=${OUT:-/tmp/teskar_dxf_fuzz}
SECONDS_TO_RUN=${1:-60}
mkdir -p "$OUT/corpus"
cp "$ROOT"/tests/fixtures/dxf/*.dxf "$OUT/corpus/" 2>/dev/null || true
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$ROOT/src" $(pkg-config --cflags Qt5Core) -fPIC \
    "$ROOT/tests/dxf/fuzz_dxf_reader.cc" "$ROOT"/src/dxf/dxf_reader.cpp "$ROOT"/src/dxf/dxf_text.cpp \
    "$ROOT"/src/dxf/dxf_palette.cpp $(pkg-config --libs Qt5Core) -o "$OUT/fuzz_dxf_reader"
"$OUT/fuzz_dxf_reader" -max_total_time="$SECONDS_TO_RUN" -max_len=65536 -rss_limit_mb=2048 -timeout=5 \
    -artifact_prefix="$ROOT/tests/fixtures/dxf/fuzz/" "$OUT/corpus"
