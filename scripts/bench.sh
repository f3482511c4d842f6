#!/usr/bin/env bash
# Runs a benchmark of build/native and checks its figures: scripts/bench.sh vu1|simmem|campaign
#   vu1: the translated VU1 programs against the interpreter (bench_vu1_programs), five repetitions
#        on one core; prints each program's median interp_ratio and fails when one is below
#        MR_VU1_MIN_RATIO (default 2.5). Then the interpreter's pair rate as a ratio to the console's
#        VU1 (294.9 M pairs/s; bench_vif_vu1, one core) and a 400-record scene frame on two cores,
#        interpreted and with the translation bound, as a share of a 60 fps frame (16.7 ms;
#        bench_vu1_scene), medians of five; MR_VU1_MIN_CONSOLE and MR_VU1_MAX_FRAME, when set, make
#        them fail below or above a bound.
#   simmem: SimMemory against plain EeRam reads (bench_sim_memory), five repetitions on one core;
#        prints each pattern's median CPU time as a ratio to its plain counterpart and fails when
#        a per-routine pattern (SimRoutine: a fresh view plus eight reads) is above
#        MR_SIMMEM_MAX_RATIO (default 1.5).
#   campaign: the program on the campaign fixture, software path (bench_campaign), five repetitions
#        on the cores this shell may use (the scene's render uses them as the program does); prints
#        the medians as ratios: the mission tick to 33.3 ms, the display frame and its parts to
#        16.7 ms, with the translations and with the interpreter, and the start to the title and
#        the SORTIE to the mission's first frame in idle title frames.
# The benchmarks are built first in build/native (MR_JOBS as for scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-}

case "$what" in
  vu1) target=bench_vu1_programs; targets=(bench_vu1_programs bench_vif_vu1 bench_vu1_scene) ;;
  simmem) target=bench_sim_memory; targets=(bench_sim_memory) ;;
  campaign) target=bench_campaign; targets=(bench_campaign) ;;
  *) echo "usage: scripts/bench.sh vu1|simmem|campaign" >&2; exit 2 ;;
esac

bin="$root/build/native/bin/$target"
# Only the benchmarks and what they link: the plain optimised tree (no sanitizers) is no part of
# scripts/test.sh, so it is often absent or behind.
"$root/scripts/build.sh" native "${targets[@]}" >/dev/null
[ -x "$bin" ] || { echo "bench.sh: $bin was not built (Google Benchmark missing?)" >&2; exit 1; }

# One core, the last one this shell may use, so that the two timings of a run share it.
cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/.*[,-]//')
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

if [ "$what" = campaign ]; then
  # The program prints its figures from the medians after its own report.
  exec "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
if [ "$what" = simmem ]; then
  # The program prints its own report; the medians come from the JSON file beside it.
  "${pin[@]}" "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null
  python3 - "$json" "${MR_SIMMEM_MAX_RATIO:-1.5}" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
most = float(sys.argv[2])
cpu = {r["run_name"]: r["cpu_time"] for r in runs if r.get("aggregate_name") == "median"}
if not cpu:
    print("bench.sh: no medians in the benchmark output", file=sys.stderr)
    sys.exit(1)
high = []
for name in sorted(cpu):
    if name.startswith("EeRam"):
        continue
    pattern = name[name.index("/"):]
    base = ("EeRamRoutine" if name.startswith("SimRoutine") else "EeRamRead32") + pattern
    if base not in cpu:
        continue
    ratio = cpu[name] / cpu[base]
    print(f"{name}  ratio to {base} {ratio:.2f}")
    if name.startswith("SimRoutine") and ratio > most:
        high.append(name)
if high:
    print(f"above {most:g}: {' '.join(high)}", file=sys.stderr)
    sys.exit(1)
EOF
  exit
fi

"${pin[@]}" "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$json"

# A ratio below the bound fails the script, but only after every figure is printed.
status=0
python3 - "$json" "${MR_VU1_MIN_RATIO:-2.5}" <<'EOF' || status=1
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
least = float(sys.argv[2])
low = []
for r in runs:
    if r.get("aggregate_name") != "median":
        continue
    ratio = r["interp_ratio"]
    print(f"{r['run_name']}  interp_ratio {ratio:.2f}")
    if ratio < least:
        low.append(r["run_name"])
if not low and not any(r.get("aggregate_name") == "median" for r in runs):
    print("bench.sh: no medians in the benchmark output", file=sys.stderr)
    sys.exit(1)
if low:
    print(f"below {least:g}: {' '.join(low)}", file=sys.stderr)
    sys.exit(1)
EOF

# The interpreter on one core, the scene frame on the last two cores this shell may use.
cpus=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[-2:])))')
interp=$(mktemp)
trap 'rm -f "$json" "$interp"' EXIT
"${pin[@]}" "$root/build/native/bin/bench_vif_vu1" --benchmark_filter='RunDecoded|RunProgram7Interpreted' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json >"$interp"
taskset -c "$cpus" "$root/build/native/bin/bench_vu1_scene" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$json"

python3 - "$interp" "$json" "${MR_VU1_MIN_CONSOLE:-}" "${MR_VU1_MAX_FRAME:-}" <<'EOF' || status=1
import json, sys
def medians(path):
    return {r["run_name"]: r for r in json.load(open(path))["benchmarks"] if r.get("aggregate_name") == "median"}
interp, scene = medians(sys.argv[1]), medians(sys.argv[2])
least = float(sys.argv[3]) if sys.argv[3] else None
most = float(sys.argv[4]) if sys.argv[4] else None
failed = []
for name in ("RunProgram7Interpreted", "RunDecoded"):
    ratio = interp[name]["console"]
    print(f"interpreter {name}: {ratio:.2f} x the console's VU1 pair rate (one core)")
    if least is not None and ratio < least:
        failed.append(name)
for name in ("SceneFrameInterpreted/real_time", "SceneFrameBound/real_time"):
    print(f"{name.split('/')[0]}: 400 records on 2 threads, {scene[name]['frame_60fps']:.2f} of a 60 fps frame")
if most is not None and scene["SceneFrameBound/real_time"]["frame_60fps"] > most:
    failed.append("SceneFrameBound")
if failed:
    print("outside the bounds: " + " ".join(failed), file=sys.stderr)
    sys.exit(1)
EOF
exit "$status"
