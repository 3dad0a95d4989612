#!/usr/bin/env bash
# The main job of zinthctl on this machine, start to end: installs the packages that are
# missing (scripts/setup; needs root or sudo then), builds zinthctl and the stand-in
# OIDC issuer and engine, starts both on 127.0.0.1, signs in with the device flow (approving
# the code as a person would in a browser), applies the manifests of examples/ with a dry run
# and for real, lists and describes them, shows a history, rolls back, runs a calculation and
# deletes, printing each command before its output. Everything happens in a throw-away home
# folder; nothing leaves the machine. JOBS sets the build parallelism (default 3).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/demo-common.sh"

echo "Building zinthctl and the stand-in servers in $build ..."
build oidc_issuer engine

# Prints the command, then runs it.
show() {
  echo
  echo "\$ zinthctl $*"
  "$zinthctl" "$@"
}

start oidc_issuer --interval 1
start engine
issuer=$(url oidc_issuer)
engine=$(url engine)
echo "Stand-in issuer: $issuer"
echo "Stand-in engine: $engine"

show config set-context demo --server "$engine" --oidc-issuer "$issuer" --oidc-client-id zinthctl
show config use-context demo

echo
echo "\$ zinthctl login"
login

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
