#!/usr/bin/env bash
# The main job of zinthctl on this machine, start to end: builds zinthctl and the stand-in
# OIDC issuer and engine, starts both on 127.0.0.1, signs in with the device flow (approving
# the code as a person would in a browser), applies the manifests of examples/ with a dry run
# and for real, lists and describes them, shows a history, rolls back, runs a calculation and
# deletes, printing each command before its output. Everything happens in a throw-away home
# folder; nothing leaves the machine. JOBS sets the build parallelism (default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"

echo "Building zinthctl and the stand-in servers in $build ..."
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZINTH_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target zinthctl oidc_issuer engine >/dev/null

home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" NO_PROXY='*' no_proxy='*'
zinthctl="$build/src/zinthctl/zinthctl"

# Starts a stand-in server; its URL is the first line of $home/<name>.out.
start() {
  local name=$1
  shift
  "$build/tools/$name" "$@" >"$home/$name.out" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$home/$name.out" ] && break; sleep 0.1; done
}

# Prints the command, then runs it.
show() {
  echo
  echo "\$ zinthctl $*"
  "$zinthctl" "$@"
}

start oidc_issuer --interval 1
start engine
issuer=$(head -n 1 "$home/oidc_issuer.out")
engine=$(head -n 1 "$home/engine.out")
echo "Stand-in issuer: $issuer"
echo "Stand-in engine: $engine"

show config set-context demo --server "$engine" --oidc-issuer "$issuer" --oidc-client-id zinthctl
show config use-context demo

echo
echo "\$ zinthctl login"
"$zinthctl" login >"$home/login.out" &
login_pid=$!
for _ in $(seq 100); do grep -q '^Visit ' "$home/login.out" && break; sleep 0.1; done
sed -n 1p "$home/login.out"
page=$(sed -n 's/^Visit \(.*\) and enter code: .*/\1/p' "$home/login.out")
curl -fsS --noproxy '*' "$page" >/dev/null
echo "(approved the code at $page)"
wait "$login_pid"
tail -n +2 "$home/login.out"

manifests=("$root"/examples/0*.yaml)
for file in "${manifests[@]}"; do show apply --dry-run -f "$file"; done
for file in "${manifests[@]}"; do show apply -f "$file"; done
# Applying the same file again changes nothing.
show apply -f "$root/examples/03-data-view.yaml"

show get tenants
show get data-views -t acme
show -o yaml get data-sources warehouse -t acme
show describe data-views orders -t acme

# A change, its history, and the way back.
sed 's/ordered_on >= :since/ordered_on >= :since and region = :region/' \
  "$root/examples/03-data-view.yaml" >"$home/changed-view.yaml"
show apply -f "$home/changed-view.yaml"
show history data-views orders -t acme
first=$("$zinthctl" -o json history data-views orders -t acme | sed -n 's/.*"id": "\(.*\)",/\1/p' | head -n 1)
show rollback --to "$first" data-views orders -t acme

show calculate -f "$root/examples/calculation.yaml" -t acme --set region=APAC
show calculate -f "$root/examples/calculation.yaml" -t acme --format json

echo
echo "\$ zinthctl delete outputs revenue_report -t acme   (answering y)"
echo y | "$zinthctl" delete outputs revenue_report -t acme
show delete -y data-views orders -t acme
show get data-views -t acme
