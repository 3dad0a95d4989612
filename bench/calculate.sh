#!/usr/bin/env bash
# `zinthctl calculate -f` of an 8 MB JSON request (derived nodes with rule sets, bench/calculate.py)
# posted to a loopback sink (bench/sink.py), beside nlohmann-json's bare parse of the same file
# (goal: at least 2 times faster than that parse). OTHER=path adds another zinthctl build (an
# earlier one) to the same run. Environment: RUNS (default 10), SIZE (bytes, default 8388608),
# BUILD_DIR (default build/startup, shared with startup.sh), JOBS (build parallelism, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-10}
size=${SIZE:-8388608}
build=${BUILD_DIR:-build/startup}

for tool in hyperfine python3 g++; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
done

. bench/release-build.sh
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
for _ in $(seq 100); do [ -s "$work/sink.url" ] && break; sleep 0.1; done
server=$(head -n 1 "$work/sink.url")

export HOME=$work NO_PROXY='*' no_proxy='*' NO_COLOR=1
"$zinthctl" config set-context bench --server "$server" --default-tenant bench >/dev/null 2>&1
"$zinthctl" config use-context bench >/dev/null
"$zinthctl" config set auth.token "bench.token.signature" >/dev/null

contenders=(-n zinthctl "$zinthctl calculate -f $work/request.json")
if [ -n "${OTHER:-}" ]; then contenders+=(-n other "$OTHER calculate -f $work/request.json"); fi
hyperfine --warmup 2 --runs "$runs" -N --export-json "$work/calc.json" "${contenders[@]}" \
  -n nlohmann "$work/json_parse_peer $work/request.json" >/dev/null

python3 - "$work/calc.json" "$(stat -c %s "$work/request.json")" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
peer = runs["nlohmann"]["mean"]
print(f"calculate -f of a {size / 1048576:.1f} MB request to a loopback sink, mean of runs:")
print(f"  nlohmann-json bare parse {peer * 1000:8.1f} ms")
for name in ("zinthctl", "other"):
    if name in runs:
        mean = runs[name]["mean"]
        print(f"  {name:24} {mean * 1000:8.1f} ms   {peer / mean:.2f}x faster than the parse (goal >= 2x)")
PY
