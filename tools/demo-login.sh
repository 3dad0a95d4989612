#!/usr/bin/env bash
# Signs in with `zinthctl login` against the stand-in OIDC issuer on 127.0.0.1, approving the
# code through the verification page the way a person would, then shows `zinthctl whoami`.
# Everything happens in a throw-away home folder; nothing leaves the machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/demo"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZINTH_TESTS=OFF >/dev/null
cmake --build "$build" --target zinthctl oidc_issuer

home=$(mktemp -d)
issuer_pid=""
login_pid=""
cleanup() {
  [ -n "$login_pid" ] && kill "$login_pid" 2>/dev/null || true
  [ -n "$issuer_pid" ] && kill "$issuer_pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

export HOME="$home" NO_PROXY='*' no_proxy='*'
zinthctl="$build/src/zinthctl/zinthctl"

# The issuer prints its URL first; a 1-second poll interval keeps the demo quick.
"$build/tools/oidc_issuer" --interval 1 >"$home/issuer.out" &
issuer_pid=$!
for _ in $(seq 50); do [ -s "$home/issuer.out" ] && break; sleep 0.1; done
issuer=$(head -n 1 "$home/issuer.out")
echo "Stand-in issuer: $issuer"

"$zinthctl" config set-context demo --server http://127.0.0.1:9 --oidc-issuer "$issuer" --oidc-client-id zinthctl
"$zinthctl" config use-context demo

"$zinthctl" login >"$home/login.out" &
login_pid=$!
for _ in $(seq 100); do grep -q '^Visit ' "$home/login.out" && break; sleep 0.1; done
sed -n 1p "$home/login.out"

# Open the verification page, as the user would in a browser.
page=$(sed -n 's/^Visit \(.*\) and enter code: .*/\1/p' "$home/login.out")
curl -fsS --noproxy '*' "$page" >/dev/null
echo "(approved the code at $page)"

wait "$login_pid"
login_pid=""
tail -n +2 "$home/login.out"
echo
"$zinthctl" whoami
