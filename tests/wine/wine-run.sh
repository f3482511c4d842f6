#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests and for the play command.
#
# Prepares, once per build tree and under a lock: a Wine prefix with crash dialogs and the debugger
# off, a HOME whose ALSA configuration is a null device (so audio APIs open without a sound card),
# a virtual X display when none is set, and a persistent wineserver, so that each program starts
# in a fraction of a second and a crash ends the process at once instead of hanging.
#
# Usage: wine-run.sh program.exe [arguments...]
# Environment: MR_WINE_ROOT (default: <folder of the program>/../wine), DISPLAY (optional).
set -euo pipefail

exe=$1; shift
if [ -z "${MR_WINE_ROOT:-}" ]; then
  MR_WINE_ROOT=$(cd "$(dirname "$exe")/.." && pwd)/wine
fi
mkdir -p "$MR_WINE_ROOT"
export MR_WINE_ROOT
export WINEPREFIX="$MR_WINE_ROOT/prefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export HOME="$MR_WINE_ROOT/home"
mkdir -p "$HOME"

prepare() {
  if [ ! -f "$HOME/.asoundrc" ]; then
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
  fi
  if [ -z "${DISPLAY:-}" ]; then
    local dfile="$MR_WINE_ROOT/xvfb.display" pid num
    if [ -f "$dfile" ]; then
      read -r num pid < "$dfile" || true
      if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
        echo ":$num"; return
      fi
    fi
    num=90
    while [ -e "/tmp/.X11-unix/X$num" ] || [ -e "/tmp/.X$num-lock" ]; do num=$((num + 1)); done
    setsid Xvfb ":$num" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$num" ] && break
      sleep 0.05
    done
    echo "$num $pid" > "$dfile"
    echo ":$num"
  else
    echo "$DISPLAY"
  fi
}

exec 9>"$MR_WINE_ROOT/lock"
flock 9
DISPLAY=$(prepare)
export DISPLAY
if [ ! -f "$WINEPREFIX/.mr-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1 || true
  wineserver -w
  # No crash dialog: an unhandled exception ends the process with its code.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.mr-ready"
fi
# A persistent wineserver (it daemonizes, or sees one running and leaves). Then Wine's own service
# processes are started, when they are not yet running, by a trivial program with no output pipes,
# so that they never hold a caller's pipe (CTest's) open after the program under test has ended.
wineserver -p 300 </dev/null >/dev/null 2>&1 || true
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
flock -u 9
exec 9>&-

exec wine "$exe" "$@"
