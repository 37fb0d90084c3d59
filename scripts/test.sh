#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# TESKAR_JOBS limits the parallel jobs. TESKAR_TEST_ROUNDS=N runs the suite N times, each
# time with HOME set to a new empty folder, listing the files in that HOME and beside the
# built programs before and after, and fails when a round leaves anything behind.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESKAR_TESTS=ON -DTESKAR_BENCH=ON
cmake --build build -j"${TESKAR_JOBS:-$(nproc)}"
cd build
jobs="${TESKAR_JOBS:-$(nproc)}"
if [ -z "${TESKAR_TEST_ROUNDS:-}" ]; then
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
  exit 0
fi

# Files of the build folder that are not ctest's own records (Testing/, the test lists
# that test discovery writes).
build_files() {
  find . -path ./Testing -prune -o -type f ! -name '*_tests.cmake' -print | LC_ALL=C sort
}
list() { # title, file list
  echo "$1: $(grep -c . "$2" || true) files"
  sed 's/^/  /' "$2"
}
home="" lists=""
trap 'rm -rf "$home" "$lists"' EXIT
for round in $(seq "$TESKAR_TEST_ROUNDS"); do
  home="$(mktemp -d "${TMPDIR:-/tmp}/teskar-home.XXXXXX")"
  lists="$(mktemp -d "${TMPDIR:-/tmp}/teskar-lists.XXXXXX")"
  echo "== round $round of $TESKAR_TEST_ROUNDS, HOME=$home"
  find "$home" -mindepth 1 | LC_ALL=C sort >"$lists/home.before"
  build_files >"$lists/build.before"
  list "HOME before" "$lists/home.before"
  failed=0
  HOME="$home" QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" || failed=$?
  find "$home" -mindepth 1 | LC_ALL=C sort >"$lists/home.after"
  build_files >"$lists/build.after"
  list "HOME after" "$lists/home.after"
  echo "build folder: $(grep -c . "$lists/build.before") files before, $(grep -c . "$lists/build.after") after"
  if ! cmp -s "$lists/home.before" "$lists/home.after" || ! diff "$lists/build.before" "$lists/build.after"; then
    echo "round $round left files behind (the diff above lists those beside the programs)" >&2
    exit 1
  fi
  [ "$failed" -eq 0 ] || exit "$failed"
  rm -rf "$home" "$lists"
done
