#!/usr/bin/env bash
# Configures and builds one or both targets: scripts/build.sh [native|windows|all] (default all).
# Build trees: build/native and build/windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
jobs=${MR_JOBS:-$(nproc)}

build_native() {
  cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
}
build_windows() {
  cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$root/build/windows" -j "$jobs"
}

case "$what" in
  native) build_native ;;
  windows) build_windows ;;
  all) build_native; build_windows ;;
  *) echo "usage: scripts/build.sh [native|windows|all]" >&2; exit 2 ;;
esac
