#!/usr/bin/env bash
# Runs a benchmark of build/native and checks its figures: scripts/bench.sh vu1
#   vu1: the translated VU1 programs against the interpreter (bench_vu1_programs), five repetitions
#        on one core; prints each program's median interp_ratio and fails when one is below
#        MR_VU1_MIN_RATIO (default 10). Then the interpreter's pair rate as a ratio to the console's
#        VU1 (294.9 M pairs/s; bench_vif_vu1, one core) and a 400-record scene frame on two cores,
#        interpreted and with the translation bound, as a share of a 60 fps frame (16.7 ms;
#        bench_vu1_scene), medians of five; MR_VU1_MIN_CONSOLE and MR_VU1_MAX_FRAME, when set, make
#        them fail below or above a bound.
# The native tree is built first when the benchmark is missing (MR_JOBS as for scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-}

case "$what" in
  vu1) ;;
  *) echo "usage: scripts/bench.sh vu1" >&2; exit 2 ;;
esac

bin="$root/build/native/bin/bench_vu1_programs"
if [ -d "$root/build/native" ]; then
  cmake --build "$root/build/native" -j "${MR_JOBS:-$(nproc)}" --target bench_vu1_programs bench_vif_vu1 \
    bench_vu1_scene >/dev/null
else
  "$root/scripts/build.sh" native >/dev/null
fi
[ -x "$bin" ] || { echo "bench.sh: $bin was not built (Google Benchmark missing?)" >&2; exit 1; }

# One core, the last one this shell may use, so that the two timings of a run share it.
cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/.*[,-]//')
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"${pin[@]}" "$bin" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$json"

# A ratio below the bound fails the script, but only after every figure is printed.
status=0
python3 - "$json" "${MR_VU1_MIN_RATIO:-10}" <<'EOF' || status=1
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
