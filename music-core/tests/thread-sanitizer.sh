#!/bin/sh
# Runs the library's tests under ThreadSanitizer, in a tree of its own (ThreadSanitizer cannot share a
# build with AddressSanitizer):
#   music-core/tests/thread-sanitizer.sh [BUILD_DIR] [extra ctest arguments]
set -eu
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-tsan}
[ $# -gt 0 ] && shift
flags="-fsanitize=thread -g -O1"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALCYRA_SANITIZE=OFF -DHALCYRA_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j 5 --target music-core-tests libsonque-core
cd "$build"
# GLib's own locks are futexes that the sanitizer cannot see; the library's hand-overs do not rely on them.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1 suppressions=$top/music-core/tests/tsan.supp}"
ctest -L music --output-on-failure "$@"
