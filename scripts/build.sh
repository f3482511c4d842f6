#!/usr/bin/env bash
# Configures and builds: scripts/build.sh [native|windows|asan|all] [TARGET...] (default all).
# Build trees:
#  - build/asan: the native code, its unit tests, the fuzz targets and the benchmarks with
#    AddressSanitizer and UndefinedBehaviorSanitizer, built with clang 14: the native tree of
#    scripts/test.sh;
#  - build/windows: the Windows programs and tests (mingw-w64);
#  - build/native: the plain optimised native tree (GCC), for real timings (scripts/bench.sh) and
#    for debugging without the sanitizers; scripts/test.sh does not build it.
# `all` builds the two trees that scripts/test.sh uses: asan and windows. TARGETs build only
# those targets of the one tree named (scripts/bench.sh: native bench_vu1_programs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
[ $# -gt 0 ] && shift
targets=()
for t in "$@"; do targets+=(--target "$t"); done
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
  cmake --build "$root/build/native" -j "$jobs" "${targets[@]}"
}
build_windows() {
  cmake -S "$root" -B "$root/build/windows" "${common[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$root/build/windows" -j "$jobs" "${targets[@]}"
}
build_asan() {
  cmake -S "$root" -B "$root/build/asan" "${common[@]}" -DMR_SANITIZE=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build "$root/build/asan" -j "$jobs" "${targets[@]}"
}

case "$what" in
  native) build_native ;;
  windows) build_windows ;;
  asan) build_asan ;;
  all) [ ${#targets[@]} -eq 0 ] || { echo "build.sh: targets name one tree" >&2; exit 2; }
       build_asan; build_windows ;;
  *) echo "usage: scripts/build.sh [native|windows|asan|all] [TARGET...]" >&2; exit 2 ;;
esac
