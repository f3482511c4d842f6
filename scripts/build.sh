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
# The build type's optimisation with line tables only (-g1) in place of full debug information: a
# clean build takes far less time, above all to link the statically linked Windows programs, and
# stack traces still name functions, files and lines (crash logs, sanitizer reports, gdb's bt).
# For variables in a debugger, configure a tree of your own with the default -g.
flags="-O2 -g1 -DNDEBUG"
common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMR_RELEASE_REPOSITORY="$repo"
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags")

build_native() {
  cmake -S "$root" -B "$root/build/native" "${common[@]}" >/dev/null
  cmake --build "$root/build/native" -j "$jobs"
}
build_windows() {
  cmake -S "$root" -B "$root/build/windows" "${common[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$root/build/windows" -j "$jobs"
}
build_asan() {
  cmake -S "$root" -B "$root/build/asan" "${common[@]}" -DMR_SANITIZE=ON \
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
