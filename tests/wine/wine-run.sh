#!/usr/bin/env bash
# Runs a Windows program under Wine for the tests and for the play command.
#
# Prepares, once per build tree and under a lock: a Wine prefix with crash dialogs and the debugger
# off, "Segoe UI" mapped to Liberation Sans and "Consolas" to Liberation Mono (so text is measured
# alike on every machine) and Direct3D's work on the calling thread, a HOME whose ALSA
# configuration is a null device (so audio APIs open without a sound card), a virtual X display
# when none is set, and a persistent wineserver, so that each program starts in a fraction of a
# second and a crash ends the process at once instead of hanging.
#
# A preparation that fails writes one line naming what is missing to "prepare-failed" in the Wine
# folder; from then on every run prints that line and fails at once, until `--prepare` tries again.
# A check that Wine runs a program is tried three times first, and only when it ran out of time
# does its failure stop the later runs.
# No program started here keeps the lock's descriptor, so no run waits on a lock nobody holds.
#
# Usage: wine-run.sh [--own-output] program.exe [arguments...]
#        wine-run.sh --prepare     forget an earlier failure, prepare, and exit (needs MR_WINE_ROOT)
#
# Plain, the script becomes the program (same process id, which the script tests look windows up
# by). With --own-output (the test programs CTest runs) the program writes to files that are copied
# out when it ends: processes Wine starts on the program's behalf (a console host, the desktop
# process) can outlive it, and must not hold the caller's output pipe, or CTest waits for them.
# Environment: MR_WINE_ROOT (default: <folder of the program>/../wine), DISPLAY (optional).
set -euo pipefail

prepare_only=0
own_output=0
if [ "${1:-}" = --own-output ]; then
  own_output=1
  shift
fi
if [ "${1:-}" = --prepare ]; then
  prepare_only=1
  shift
  : "${MR_WINE_ROOT:?wine-run.sh --prepare needs MR_WINE_ROOT}"
else
  exe=$1
  shift
  if [ -z "${MR_WINE_ROOT:-}" ]; then
    MR_WINE_ROOT=$(cd "$(dirname "$exe")/.." && pwd)/wine
  fi
fi
mkdir -p "$MR_WINE_ROOT"
export MR_WINE_ROOT
export WINEPREFIX="$MR_WINE_ROOT/prefix"
export WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export HOME="$MR_WINE_ROOT/home"
mkdir -p "$HOME"
# Wine maps Unix file names through the locale's character set: without a UTF-8 locale (no LANG in
# a bare chroot or a cron job) non-ASCII names break.
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
  export LC_ALL=C.UTF-8
fi

marker="$MR_WINE_ROOT/prepare-failed"
# What the prefix is made with; a prefix made otherwise is made anew.
readonly prefix_stamp="mr-prefix 4: no crash dialog; Segoe UI=Liberation Sans; Consolas=Liberation Mono; csmt off"
readonly substitute_font=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
readonly substitute_mono_font=/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf

# Records the reason in the marker, says it, and ends the run.
fail() {
  local line="Wine harness: $*"
  echo "$line" >"$marker"
  echo "$line" >&2
  exit 1
}

need_program() {
  command -v "$1" >/dev/null 2>&1 || fail "missing program: $1 (package $2; scripts/install-deps.sh installs it)"
}

start_display() {
  local dfile="$MR_WINE_ROOT/xvfb.display" pid num
  if [ -f "$dfile" ]; then
    read -r num pid <"$dfile" || true
    if [ -n "${pid:-}" ] && kill -0 "$pid" 2>/dev/null; then
      DISPLAY=":$num"
      return
    fi
  fi
  need_program Xvfb xvfb
  # Xvfb picks a free display itself and writes its number once it accepts connections (a number
  # free in this /tmp may still be taken by a server in another root sharing the network).
  local numfile="$MR_WINE_ROOT/xvfb.number"
  rm -f "$numfile"
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" </dev/null >/dev/null 2>&1 {lock}>&- &
  pid=$!
  num=""
  for _ in $(seq 1 200); do
    read -r num <"$numfile" 2>/dev/null && [ -n "$num" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$num" ] && kill -0 "$pid" 2>/dev/null || fail "no display: Xvfb did not start (DISPLAY is not set)"
  echo "$num $pid" >"$dfile"
  DISPLAY=":$num"
}

make_prefix() {
  local log="$MR_WINE_ROOT/wineboot.log" key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  rm -rf "$WINEPREFIX"
  timeout 300 wineboot -i </dev/null >"$log" 2>&1 {lock}>&- || true
  timeout 120 wineserver -w {lock}>&- || true
  [ -f "$WINEPREFIX/system.reg" ] ||
    fail "cannot make the Wine prefix $WINEPREFIX (wineboot -i failed: $(tail -n 1 "$log" 2>/dev/null))"
  # No crash dialog: an unhandled exception ends the process with its code. The programs' own
  # faces, Segoe UI and the PC overlay's Consolas, are not part of Wine: without a mapping Wine
  # takes whatever the host offers.
  timeout 120 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    </dev/null >>"$log" 2>&1 {lock}>&- &&
  timeout 120 wine reg add "$key" /v "Segoe UI" /t REG_SZ /d "Liberation Sans" /f \
    </dev/null >>"$log" 2>&1 {lock}>&- &&
  timeout 120 wine reg add "$key" /v "Consolas" /t REG_SZ /d "Liberation Mono" /f \
    </dev/null >>"$log" 2>&1 {lock}>&- &&
  # Direct3D's calls run on the program's own thread. By default Wine hands them to a thread of
  # their own, and the program's thread spins while it waits for that one: on a machine of two
  # cores the spinning took the time Mesa's software rasterizer draws in (the campaign road's test
  # took 87 processor-seconds with it, 66 without). The pictures are the same.
  timeout 120 wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f \
    </dev/null >>"$log" 2>&1 {lock}>&- ||
    fail "cannot write the registry of the Wine prefix $WINEPREFIX (see $log)"
  timeout 120 wineserver -w {lock}>&- || true
  echo "$prefix_stamp" >"$WINEPREFIX/.mr-ready"
}

prepare() {
  if [ ! -f "$HOME/.asoundrc" ]; then
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$HOME/.asoundrc"
  fi
  need_program wine wine
  need_program wineserver wine
  need_program wineboot wine
  [ -f "$substitute_font" ] || fail "missing font: Liberation Sans (package fonts-liberation; scripts/install-deps.sh installs it)"
  [ -f "$substitute_mono_font" ] || fail "missing font: Liberation Mono (package fonts-liberation; scripts/install-deps.sh installs it)"
  [ -n "${DISPLAY:-}" ] || start_display
  export DISPLAY
  if [ "$(cat "$WINEPREFIX/.mr-ready" 2>/dev/null)" != "$prefix_stamp" ]; then
    make_prefix
  fi
  # A persistent wineserver (it daemonizes, or sees one running and leaves). Then Wine's own
  # service processes are started, when they are not yet running, by a trivial program with no
  # output pipes, so that they never hold a caller's pipe (CTest's) open after the program under
  # test has ended.
  # The check fails now and then for no reason it gives (seen once in a CI run and once here, each
  # time failing every later test through the marker); a wineserver that is ending as a program
  # arrives is one way. Such a failure is waited out and tried again before it counts.
  # A wineserver that already runs (exit code 2: it cannot take the prefix's socket) was checked
  # when it started, and Wine's service processes run with it: the program starts without the
  # check, which costs a Wine process of its own under the lock (a test run starts some 130
  # programs).
  local log="$MR_WINE_ROOT/check.log" rc=0 server
  for attempt in 1 2 3; do
    server=0
    wineserver -p 300 </dev/null >/dev/null 2>&1 {lock}>&- || server=$?
    [ "$server" -eq 2 ] && [ "$attempt" -eq 1 ] && return
    rc=0
    timeout 120 wine cmd.exe /c exit </dev/null >"$log" 2>&1 {lock}>&- || rc=$?
    [ "$rc" -eq 0 ] && return
    # Not on the program's own output, which tests compare: scripts/test.sh shows this log.
    echo "$(date '+%H:%M:%S') wine cmd.exe failed (exit code $rc, attempt $attempt): $(tail -n 1 "$log")" \
      >>"$MR_WINE_ROOT/retries.log"
    timeout 10 wineserver -w </dev/null >/dev/null 2>&1 {lock}>&- || true
  done
  local why="Wine cannot run a program in $WINEPREFIX (wine cmd.exe failed 3 times, last with exit code $rc: $(tail -n 1 "$log" 2>/dev/null))"
  # Only a check that ran out of time stops the later runs too: they would each wait as long. A
  # quick failure leaves them to try again.
  [ "$rc" -eq 124 ] && fail "$why"
  echo "Wine harness: $why" >&2
  exit 1
}

exec {lock}>"$MR_WINE_ROOT/lock"
flock "$lock"
if [ "$prepare_only" = 1 ]; then
  rm -f "$marker"
elif [ -f "$marker" ]; then
  cat "$marker" >&2
  exit 1
fi
prepare
flock -u "$lock"
exec {lock}>&-

[ "$prepare_only" = 1 ] && exit 0
[ "$own_output" = 1 ] || exec wine "$exe" "$@"

out=$(mktemp -d "$MR_WINE_ROOT/output.XXXXXX")
rc=0
wine "$exe" "$@" >"$out/stdout" 2>"$out/stderr" || rc=$?
cat "$out/stdout"
cat "$out/stderr" >&2
rm -rf "$out"
exit "$rc"
