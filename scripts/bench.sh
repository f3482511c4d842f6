#!/usr/bin/env bash
# Runs a benchmark of build/native and checks its figures: scripts/bench.sh vu1|simmem
#   vu1: the translated VU1 programs against the interpreter (bench_vu1_programs), five repetitions
#        on one core; prints each program's median interp_ratio and fails when one is below
#        MR_VU1_MIN_RATIO (default 10).
#   simmem: SimMemory against plain EeRam reads (bench_sim_memory), five repetitions on one core;
#        prints each pattern's median CPU time as a ratio to its plain counterpart and fails when
#        a per-routine pattern (SimRoutine: a fresh view plus eight reads) is above
#        MR_SIMMEM_MAX_RATIO (default 1.5).
# The native tree is built first when the benchmark is missing (MR_JOBS as for scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-}

case "$what" in
  vu1) target=bench_vu1_programs ;;
  simmem) target=bench_sim_memory ;;
  *) echo "usage: scripts/bench.sh vu1|simmem" >&2; exit 2 ;;
esac

bin="$root/build/native/bin/$target"
if [ -d "$root/build/native" ]; then
  cmake --build "$root/build/native" -j "${MR_JOBS:-$(nproc)}" --target "$target" >/dev/null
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

python3 - "$json" "${MR_VU1_MIN_RATIO:-10}" <<'EOF'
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
