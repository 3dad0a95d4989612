#!/usr/bin/env bash
# Installs the packages that are missing (scripts/setup; needs root or sudo then), then
# signs in with `zinthctl login` against the stand-in OIDC issuer on 127.0.0.1, approving the
# code through the verification page the way a person would, then shows `zinthctl whoami`.
# Everything happens in a throw-away home folder; nothing leaves the machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/demo-common.sh"

build oidc_issuer
# A 1-second poll interval keeps the demo quick.
start oidc_issuer --interval 1
issuer=$(url oidc_issuer)
echo "Stand-in issuer: $issuer"

"$zinthctl" config set-context demo --server http://127.0.0.1:9 --oidc-issuer "$issuer" --oidc-client-id zinthctl
"$zinthctl" config use-context demo
login
echo
"$zinthctl" whoami
