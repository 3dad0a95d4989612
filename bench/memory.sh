#!/usr/bin/env bash
# The peak resident memory of a command beside the size of the engine's answer it reads, for
# answers built to be costly: the stand-in engine answers every request with the given body.
#   1. a history answer whose one new value is a flat list of one-digit numbers (a tree node of
#      sixteen bytes for every two bytes of text), as the table, -o json and -o yaml;
#   2. a list of tenants, as the table and -o json;
#   3. a tenant whose undeclared key holds a list of empty lists.
# Goals: within 4 times the answer for the table, within 8 times for -o json and -o yaml. Prints
# each peak and its ratio to the answer's size, and the wall time of the run. With BEFORE=path
# (an earlier zinthctl build) that build runs each command too, in the same run.
# Environment: HISTORY (bytes of the new value, default 94371840), LIST (bytes of the list
# answers, default 267386880), BEFORE (optional), BUILD_DIR (default build/startup, shared with
# startup.sh), JOBS (build parallelism, default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

history_size=${HISTORY:-94371840}
list_size=${LIST:-267386880}
build=${BUILD_DIR:-build/startup}
before=${BEFORE:-}

. bench/release-build.sh
require_tools curl python3 /usr/bin/time
require_before "$before"

. bench/engine.sh
engine_bench "$build"
export HOME=$work NO_PROXY='*' no_proxy='*' NO_COLOR=1

token=$(test_token '{"sub":"bench","organization":["bench"]}')
bench_context "$token"

# answer KIND BYTES: writes the answer to $work/answer.json and has the engine give it to every
# request (the switches are form fields; sent as a plain body, which has no size limit).
answer() {
  python3 - "$1" "$2" "$work/answer.json" "$work/control" <<'PY'
import sys, urllib.parse
kind, size, path, control = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
if kind == "history":
    body = ('{"items":[{"id":"6f1c2b3a-0000-4000-8000-000000000001","operation":"CREATE",'
            '"oldValue":null,"newValue":[' + ",".join(["7"] * (size // 2)) +
            '],"changedBy":"bench","createdAt":"2024-01-01T00:00:00Z"}],"totalCount":1}')
elif kind == "tenants":
    item = ('{"name":"tenant_%08d","displayName":"Tenant %08d","active":true,'
            '"createdAt":"2024-01-01T00:00:00Z","updatedAt":"2024-01-01T00:00:00Z",'
            '"createdBy":"bench","updatedBy":"bench"}')
    count = size // (len(item % (0, 0)) + 1)
    body = ('{"items":[' + ",".join(item % (i, i) for i in range(count)) +
            '],"totalCount":%d}' % count)
else:
    body = ('{"items":[{"name":"acme","x":[' + ",".join(["[]"] * (size // 3)) +
            '],"displayName":"Acme","active":true,"createdAt":"2024-01-01T00:00:00Z",'
            '"updatedAt":"2024-01-01T00:00:00Z","createdBy":"bench","updatedBy":"bench"}],'
            '"totalCount":1}')
open(path, "w").write(body)
open(control, "w").write("status=200&body=" + urllib.parse.quote(body, safe=""))
PY
  curl -sS -o /dev/null -H 'Content-Type: application/octet-stream' \
    --data-binary "@$work/control" "$server/control"
}

# measure LABEL ARGS...: the peak of each build running `zinthctl ARGS`, beside the answer.
measure() {
  local label=$1
  shift
  local bytes
  bytes=$(stat -c %s "$work/answer.json")
  local programs=("$zinthctl")
  if [ -n "$before" ]; then programs+=("$before"); fi
  for program in "${programs[@]}"; do
    local name=zinthctl
    if [ "$program" != "$zinthctl" ]; then name=before; fi
    local out
    out=$(/usr/bin/time -f '%M %e' "$program" "$@" 2>&1 >/dev/null | tail -n 1)
    python3 - "$label" "$name" "$bytes" $out <<'PY'
import sys
label, name, size, peak_kb, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
print(f"  {label:<34} {name:<8} answer {size / 1048576:7.1f} MB   peak {peak_kb / 1024:8.1f} MB"
      f" = {peak_kb * 1024 / size:5.2f}x   {seconds:6.2f} s")
PY
  done
}

echo "peak resident memory beside the answer (goal: table within 4x, -o json and -o yaml within 8x)"
answer history "$history_size"
measure "history, table (goal 4x)" history data-views v -t bench
measure "history -o json (goal 8x)" -o json history data-views v -t bench
measure "history -o yaml (goal 8x)" -o yaml history data-views v -t bench
answer tenants "$list_size"
measure "list of tenants, table (goal 4x)" get tenants
measure "list of tenants -o json (goal 8x)" -o json get tenants
answer lists "$history_size"
measure "[[],[],...] undeclared (goal 4x)" get tenants
