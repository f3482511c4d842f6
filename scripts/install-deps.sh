#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test both targets. Quick when nothing is missing.
set -euo pipefail

need=()
check() { command -v "$1" >/dev/null 2>&1 || need+=("$2"); }
check cmake cmake
check ninja ninja-build
check ccache ccache
check g++ g++
check x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
check x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix
check wine wine64
check Xvfb xvfb
check xdotool xdotool
check flock util-linux
# The update client's tests: a loopback release server and its TLS certificate.
check python3 python3
check openssl openssl
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# The real ImageMagick (screenshots in the window tests) rather than a stand-in `convert`.
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""
  [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
