#!/usr/bin/env bash
# `zinthctl calculate -f` of an 8 MB JSON request (derived nodes with rule sets, bench/calculate.py)
# posted to a loopback sink (bench/sink.py), beside nlohmann-json's bare parse of the same file
# (bench/json_parse_peer.cpp), all in one hyperfine run. Goals: at least 2 times faster than
# that parse; with BEFORE=path (an earlier zinthctl build, run in the same run), within 1.15 times
# its time. Prints the mean wall time, user and system CPU of each, the ratios and the peak
# resident memory of one request.
# Environment: RUNS (default 10), SIZE (bytes, default 8388608), BEFORE (optional), BUILD_DIR
# (default build/startup, shared with startup.sh), JOBS (build parallelism, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-10}
size=${SIZE:-8388608}
build=${BUILD_DIR:-build/startup}
before=${BEFORE:-}

. bench/release-build.sh
require_tools hyperfine python3 g++ /usr/bin/time
require_before "$before"

# bench_context comes from engine.sh; the sink stands in for the engine.
. bench/engine.sh
release_build "$build" zinthctl
zinthctl=$(realpath "$build/src/zinthctl/zinthctl")
work=$(mktemp -d)
sink_pid=
cleanup() {
  if [ -n "$sink_pid" ]; then kill "$sink_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++17 -O2 -DNDEBUG -o "$work/json_parse_peer" bench/json_parse_peer.cpp
python3 bench/calculate.py "$size" >"$work/request.json"
python3 bench/sink.py >"$work/sink.url" &
sink_pid=$!
server=
for _ in $(seq 100); do
  server=$(head -n 1 "$work/sink.url")
  [ -n "$server" ] && break
  sleep 0.1
done
if [ -z "$server" ]; then
  echo "the loopback sink printed no URL" >&2
  exit 1
fi

export HOME=$work NO_PROXY='*' no_proxy='*' NO_COLOR=1
bench_context "bench.token.signature"

# Each contender must send the request and get the sink's answer before it is timed.
programs=("$zinthctl")
contenders=(-n zinthctl "$zinthctl calculate -f $work/request.json")
if [ -n "$before" ]; then
  programs+=("$before")
  contenders+=(-n before "$before calculate -f $work/request.json")
fi
for program in "${programs[@]}"; do
  answer=$("$program" calculate -f "$work/request.json")
  if [ "$answer" != ok ]; then
    echo "$program calculate -f did not get the sink's answer: $answer" >&2
    exit 1
  fi
done

hyperfine --warmup 2 --runs "$runs" -N --export-json "$work/calc.json" "${contenders[@]}" \
  -n nlohmann "$work/json_parse_peer $work/request.json" >/dev/null

peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
peaks=("zinthctl=$(peak "$zinthctl" calculate -f "$work/request.json")")
if [ -n "$before" ]; then peaks+=("before=$(peak "$before" calculate -f "$work/request.json")"); fi
peaks+=("nlohmann=$(peak "$work/json_parse_peer" "$work/request.json")")

python3 - "$work/calc.json" "$(stat -c %s "$work/request.json")" "${peaks[@]}" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
peaks = dict(p.split("=") for p in sys.argv[3:])
print(f"calculate -f of a {size / 1048576:.1f} MB request to a loopback sink, mean of runs:")
print(f"  {'':10} {'wall ms':>9} {'user ms':>9} {'sys ms':>9} {'peak MB':>8}")
for name in ("nlohmann", "before", "zinthctl"):
    if name in runs:
        r = runs[name]
        print(f"  {name:10} {r['mean'] * 1000:9.1f} {r['user'] * 1000:9.1f} {r['system'] * 1000:9.1f}"
              f" {int(peaks[name]) / 1024:8.1f}")
ours, peer = runs["zinthctl"]["mean"], runs["nlohmann"]["mean"]
print(f"  zinthctl is {peer / ours:.2f}x faster than nlohmann-json's parse (goal >= 2x)")
if "before" in runs:
    print(f"  zinthctl takes {ours / runs['before']['mean']:.2f}x the time of before (goal <= 1.15x)")
PY
