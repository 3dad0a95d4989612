#!/usr/bin/env bash
# What a shell waits for when it asks zinthctl for candidates, measured in one run:
#   1. `zinthctl get data-views <TAB>` against the stand-in engine (context, token, one list
#      call) beside `zinthctl config get-contexts`, a local command (goal: under 3 times),
#      and beside curl making the same request (loading libcurl and its TLS stack is most of
#      what a request costs at start-up);
#   2. `zinthctl --context <TAB>` (configuration file only) beside `/bin/true` (goal: under
#      3 times).
# Each completion runs exactly as the registration scripts call it: COMPLETE set, the typed
# words after "--".
#
# Environment: RUNS (default 200), BUILD_DIR (default build/startup, shared with startup.sh),
# JOBS (parallel build jobs, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-200}
build=${BUILD_DIR:-build/startup}

. bench/release-build.sh
. bench/engine.sh
engine_bench "$build"
export HOME=$work/home
mkdir -p "$HOME"

token=$(test_token '{"sub":"bench","exp":4102444800}')
api() {
    curl -fsS -o /dev/null -X POST -H "Authorization: Bearer $token" \
        -H 'Content-Type: application/json' --data "$2" "$server/api/v1/admin$1"
}
definition='{"source_type":"PythonSqlConnector","source_name":"pg","request":"select 1",'
definition+='"view_name":"v","params":[],"joinables":{},"param_dependencies":{},'
definition+='"local_nodes":[],"connector_config":null}'
api /tenants '{"name":"acme","displayName":"Acme"}'
for i in $(seq 1 20); do
    api /tenants/acme/data-views "{\"name\":\"view-$i\",\"definition\":$definition}"
done

mkdir -p "$HOME/.zinthctl"
cat >"$HOME/.zinthctl/config" <<CONFIG
currentContext: bench
contexts:
  bench:
    server: $server
    defaultTenant: acme
    auth:
      token: $token
  staging:
    server: https://staging.example
CONFIG
chmod 600 "$HOME/.zinthctl/config"

# Both answers must hold what they are measured for.
views=$(COMPLETE=bash "$zinthctl" -- zinthctl get data-views '' | tr '\0' '\n' | grep -c '^view-')
contexts=$(COMPLETE=bash "$zinthctl" -- zinthctl --context '' | tr '\0' '\n' | grep -c .)
if ((views != 20 || contexts != 2)); then
    echo "unexpected answers: $views data views, $contexts contexts" >&2
    exit 1
fi

hyperfine -N --warmup 10 --runs "$runs" --export-json "$work/engine.json" \
    -n 'complete get data-views <TAB> (engine)' \
    "env COMPLETE=bash $zinthctl -- zinthctl get data-views ''" \
    -n 'config get-contexts' \
    "env $zinthctl config get-contexts" \
    -n 'curl, the same request' \
    "env curl -fsS -o /dev/null -H 'Authorization: Bearer $token' $server/api/v1/admin/tenants/acme/data-views" >&2
hyperfine -N --warmup 10 --runs "$runs" --export-json "$work/local.json" \
    -n 'complete --context <TAB> (local)' \
    "env COMPLETE=bash $zinthctl -- zinthctl --context ''" \
    -n '/bin/true' \
    "env /bin/true" >&2

python3 - "$work/engine.json" "$work/local.json" <<'PY'
import json, sys
for path in sys.argv[1:]:
    results = json.load(open(path))["results"]
    ours, peer = results[0], results[1]
    ratio = ours["mean"] / peer["mean"]
    print(f'{ours["command"]:<40} {ours["mean"] * 1e3:6.2f} ms   '
          f'{peer["command"]:<20} {peer["mean"] * 1e3:6.2f} ms   ratio {ratio:4.2f} (goal < 3)')
    for other in results[2:]:
        print(f'{"":<40} {"":>9}   {other["command"]:<20} {other["mean"] * 1e3:6.2f} ms')
PY
