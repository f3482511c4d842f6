#!/usr/bin/env bash
# Configures and builds: scripts/build.sh [native|windows|asan|all] (default all).
# Build trees: build/native, build/windows, and build/asan (the native code and unit tests with
# AddressSanitizer and UndefinedBehaviorSanitizer, built with clang 14, plus the fuzz targets).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
jobs=${MR_JOBS:-$(nproc)}
# The release repository of these builds: an owner ending in a hyphen, which GitHub never
# registers, so no build made here asks a repository that someone else could own. Tests point the
# launcher at a loopback server with MR_UPDATE_API.
repo=morvex-ridge-test-/morvex-ridge-pc

build_native() {
  cmake -S "$root" -B "$root/build/native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_RELEASE_REPOSITORY="$repo" >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
}
build_windows() {
  cmake -S "$root" -B "$root/build/windows" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_RELEASE_REPOSITORY="$repo" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$root/build/windows" -j "$jobs"
}
build_asan() {
  cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_SANITIZE=ON -DMR_RELEASE_REPOSITORY="$repo" \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$root/build/asan" -j "$jobs"
}

case "$what" in
  native) build_native ;;
  windows) build_windows ;;
  asan) build_asan ;;
  all) build_native; build_windows; build_asan ;;
  *) echo "usage: scripts/build.sh [native|windows|asan|all]" >&2; exit 2 ;;
esac
