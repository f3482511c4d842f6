#!/usr/bin/env bash
# Configures and builds one or both targets: scripts/build.sh [native|windows|all] (default all).
# Build trees: build/native and build/windows.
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

case "$what" in
  native) build_native ;;
  windows) build_windows ;;
  all) build_native; build_windows ;;
  *) echo "usage: scripts/build.sh [native|windows|all]" >&2; exit 2 ;;
esac
