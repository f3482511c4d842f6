#!/usr/bin/env bash
# Installs the Debian packages that building and testing both targets use, when any is missing.
# Each package is checked by its installed state, and the programs the scripts call by name are
# checked on PATH as well; with nothing missing this takes a fraction of a second.
#
# Environment: MR_SKIP_DEPS=1 checks and reports but installs nothing.
set -euo pipefail

# Every package the build and the tests use. Add a new one here.
packages=(
  cmake ninja-build ccache g++ python3 util-linux
  # The update client's tests: a loopback release server and its TLS certificate.
  openssl
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Sanitizer build and libFuzzer targets; llvm-14 brings the symbolizer for readable reports.
  clang-14 libclang-rt-14-dev llvm-14
  # LLD links the native and sanitizer trees (`ld.lld`, the name GCC and clang look for).
  lld
  # Wine: `wine64` alone brings no `wine` or `wineserver` command; those come with `wine`.
  wine wine64
  # The font the Wine prefix maps "Segoe UI" to, so text is measured alike on every machine.
  fonts-liberation
  # Virtual display, window driving and screenshots.
  xvfb xdotool imagemagick
  # Wine's Direct3D 11 without a graphics card: Wine opens the GL dispatch library libGL.so.1
  # (libgl1, only a recommendation of Wine's), which reaches Mesa's GLX driver for the virtual
  # display (libglx-mesa0) and its software rasterizer (libgl1-mesa-dri).
  libgl1 libglx-mesa0 libgl1-mesa-dri
)

# Programs the scripts call by name, each with the package that brings it.
programs=(
  cmake:cmake ninja:ninja-build ccache:ccache g++:g++ python3:python3 openssl:openssl flock:util-linux setsid:util-linux
  x86_64-w64-mingw32-g++-posix:g++-mingw-w64-x86-64-posix
  x86_64-w64-mingw32-gcc-posix:gcc-mingw-w64-x86-64-posix
  clang++-14:clang-14 llvm-symbolizer-14:llvm-14 ld.lld:lld
  wine:wine wineserver:wine wineboot:wine
  Xvfb:xvfb xdotool:xdotool import:imagemagick
)

# Packages not in the "installed" state (dpkg-query names unknown ones on standard error).
missing_packages() {
  local -A installed=()
  local name state p
  while read -r name state; do
    [ "$state" = installed ] && installed[${name%%:*}]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null)
  for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || echo "$p"
  done
}

missing_programs() {
  local entry
  for entry in "${programs[@]}"; do
    command -v "${entry%%:*}" >/dev/null 2>&1 || echo "$entry"
  done
}

# Installing helps only where the package is missing: a program missing while its package is
# installed (a PATH that hides it) is reported below without going to the package source.
need=()
mapfile -t need < <(missing_packages)
if [ ${#need[@]} -gt 0 ]; then
  if [ "${MR_SKIP_DEPS:-0}" = 1 ]; then
    echo "install-deps: not installing (MR_SKIP_DEPS=1): ${need[*]}"
  else
    echo "installing: ${need[*]}"
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
  fi
fi

# A program still missing is named, one line each, and the step fails (unless installing was
# skipped on purpose, so that the test harness's own check can be seen failing).
still=$(missing_programs)
if [ -n "$still" ]; then
  for entry in $still; do
    echo "install-deps: missing program: ${entry%%:*} (package ${entry#*:}; not on PATH)"
  done
  [ "${MR_SKIP_DEPS:-0}" = 1 ] || exit 1
fi
exit 0
