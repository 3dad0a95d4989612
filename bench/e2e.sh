#!/usr/bin/env bash
# The resource commands end to end, each beside a peer measured in the same run:
#   1. `zinthctl -o json get data-views` against the stand-in engine on 127.0.0.1 beside curl
#      fetching the same URL with the same token (goal: within 1.5 times curl's time);
#   2. `zinthctl apply --dry-run` of a 10 MB multi-document manifest beside PyYAML's C loader
#      reading the same file (goal: at least 20 times faster);
#   3. the peak resident memory of that dry run (goal: under 4 times the file's size).
# With BEFORE=path (an earlier zinthctl build) that build's get and dry run join the same runs
# (goal: ours within 1.15 times its time).
# Environment: RUNS (default 30), VIEWS (data views on the engine, default 200), SIZE (bytes of
# the manifest, default 10485760), BEFORE (optional), BUILD_DIR (default build/startup, shared
# with startup.sh), JOBS (build parallelism, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-30}
views=${VIEWS:-200}
size=${SIZE:-10485760}
build=${BUILD_DIR:-build/startup}
before=${BEFORE:-}

. bench/release-build.sh
require_tools hyperfine curl python3 /usr/bin/time
require_before "$before"
python3 -c 'import yaml; yaml.CLoader' 2>/dev/null || { echo "python3-yaml with its C loader is missing: run scripts/setup" >&2; exit 1; }

. bench/engine.sh
engine_bench "$build"
export HOME=$work NO_PROXY='*' no_proxy='*' NO_COLOR=1

token=$(test_token '{"sub":"bench","organization":["bench"]}')

bench_context "$token"

# The engine's store: one tenant and VIEWS data views, applied through zinthctl itself.
python3 bench/manifests.py 1 >"$work/tenant.yaml"
python3 - "$views" >"$work/views.yaml" <<'PY'
import sys
n = int(sys.argv[1])
for i in range(n):
    print("---\nkind: DataView\nname: view_%d\ntenant: bench\ndefinition:\n"
          "  source_type: PythonSqlConnector\n  source_name: source_%d\n"
          "  request: select id, region, amount from orders_%d\n  view_name: view_%d\n"
          "  params: [region]\n" % (i, i, i, i))
PY
"$zinthctl" apply -f "$work/tenant.yaml" >/dev/null
"$zinthctl" apply -f "$work/views.yaml" >/dev/null

url="$server/api/v1/admin/tenants/bench/data-views"
gets=(-n zinthctl "$zinthctl -o json get data-views")
if [ -n "$before" ]; then gets+=(-n before "$before -o json get data-views"); fi
hyperfine --warmup 3 --runs "$runs" -N --export-json "$work/get.json" "${gets[@]}" \
  -n curl "curl -sS -o /dev/null -H 'Authorization: Bearer $token' $url" >/dev/null

python3 bench/manifests.py "$size" >"$work/big.yaml"
bytes=$(stat -c %s "$work/big.yaml")
documents=$(grep -c '^---$' "$work/big.yaml" || true)
dry_runs=(-n zinthctl "$zinthctl apply --dry-run -f $work/big.yaml")
if [ -n "$before" ]; then dry_runs+=(-n before "$before apply --dry-run -f $work/big.yaml"); fi
hyperfine --warmup 1 --runs "$((runs < 10 ? runs : 10))" -N --export-json "$work/dry.json" \
  "${dry_runs[@]}" \
  -n pyyaml "python3 -c 'import sys, yaml; [None for _ in yaml.load_all(open(sys.argv[1], \"rb\"), Loader=yaml.CLoader)]' $work/big.yaml" \
  >/dev/null

peak_kb() { /usr/bin/time -f %M "$1" apply --dry-run -f "$work/big.yaml" 2>&1 >/dev/null | tail -n 1; }
peak=$(peak_kb "$zinthctl")
before_peak=0
if [ -n "$before" ]; then before_peak=$(peak_kb "$before"); fi

python3 - "$work/get.json" "$work/dry.json" "$bytes" "$documents" "$peak" "$views" "$before_peak" <<'PY'
import json, sys
get = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
dry = {r["command"]: r for r in json.load(open(sys.argv[2]))["results"]}
size, documents, peak_kb, views = int(sys.argv[3]), int(sys.argv[4]) + 1, int(sys.argv[5]), int(sys.argv[6])
before_peak_kb = int(sys.argv[7])
ms = lambda r: r["mean"] * 1000
print(f"get data-views -o json ({views} data views), mean of runs:")
print(f"  zinthctl {ms(get['zinthctl']):8.2f} ms   curl {ms(get['curl']):8.2f} ms   "
      f"ratio {get['zinthctl']['mean'] / get['curl']['mean']:.2f}x curl (goal <= 1.5x)")
if "before" in get:
    print(f"  before   {ms(get['before']):8.2f} ms   zinthctl takes "
          f"{get['zinthctl']['mean'] / get['before']['mean']:.2f}x its time")
print(f"apply --dry-run of {size / 1048576:.1f} MB, {documents} documents:")
print(f"  zinthctl {ms(dry['zinthctl']):8.1f} ms   PyYAML CLoader {ms(dry['pyyaml']):8.1f} ms   "
      f"zinthctl {dry['pyyaml']['mean'] / dry['zinthctl']['mean']:.1f}x faster (goal >= 20x)")
print(f"  peak resident memory {peak_kb / 1024:.1f} MB = {peak_kb * 1024 / size:.2f}x the file (goal < 4x)")
if "before" in dry:
    b = dry["before"]
    print(f"  before   {ms(b):8.1f} ms, peak {before_peak_kb / 1024:.1f} MB   zinthctl takes "
          f"{dry['zinthctl']['mean'] / b['mean']:.2f}x its time (goal <= 1.15x)")
PY
