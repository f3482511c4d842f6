#!/usr/bin/env bash
# Runs a benchmark of build/native and checks its figures: scripts/bench.sh vu1
#   vu1: the translated VU1 programs against the interpreter (bench_vu1_programs), five repetitions
#        on one core; prints each program's median interp_ratio and fails when one is below
#        MR_VU1_MIN_RATIO (default 10).
# The benchmark is built first in build/native (MR_JOBS as for scripts/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-}

case "$what" in
  vu1) ;;
  *) echo "usage: scripts/bench.sh vu1" >&2; exit 2 ;;
esac

bin="$root/build/native/bin/bench_vu1_programs"
# Only the benchmark and what it links: the plain optimised tree (no sanitizers) is no part of
# scripts/test.sh, so it is often absent or behind.
"$root/scripts/build.sh" native bench_vu1_programs >/dev/null
[ -x "$bin" ] || { echo "bench.sh: $bin was not built (Google Benchmark missing?)" >&2; exit 1; }

# One core, the last one this shell may use, so that the two timings of a run share it.
cpu=$(taskset -pc $$ 2>/dev/null | sed 's/.*: //; s/.*[,-]//')
pin=()
[ -n "$cpu" ] && pin=(taskset -c "$cpu")

json=$(mktemp)
trap 'rm -f "$json"' EXIT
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
