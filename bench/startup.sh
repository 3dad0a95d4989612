#!/usr/bin/env bash
# Start-up cost of a command that needs no network: `zinthctl config get-contexts` measured in
# one run beside `curl --version` (a program that loads the HTTP and TLS stack) and beside
# `/bin/true`.
# Prints the mean wall time and the peak resident memory of each.
#
# Uses hyperfine when it is installed; otherwise a loop of RUNS runs timed in bash.
# Environment: RUNS (default 200), BUILD_DIR (default build/startup).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-200}
build=${BUILD_DIR:-build/startup}

. bench/release-build.sh
release_build "$build" zinthctl
zinthctl=$(realpath "$build/src/zinthctl/zinthctl")

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home

# Two contexts, the second one current.
"$zinthctl" config set-context staging --server https://staging.example >/dev/null 2>&1
"$zinthctl" config use-context staging >/dev/null

names=("zinthctl config get-contexts")
commands=("$zinthctl config get-contexts")
names+=("curl --version" "/bin/true")
commands+=("$(command -v curl) --version" "/bin/true")

# Peak resident memory in KiB of one run.
peak_kib() {
    /usr/bin/time -f %M -o "$home/time.out" $1 >/dev/null 2>&1
    cat "$home/time.out"
}

if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 10 --runs "$runs" "${commands[@]}"
else
    echo "hyperfine is not installed: timing $runs runs of each in a bash loop" >&2
fi

printf '%-32s %12s %14s\n' command "mean (ms)" "peak RSS (KiB)"
for i in "${!commands[@]}"; do
    command=${commands[$i]}
    $command >/dev/null 2>&1  # warm the page cache
    mean="-"
    if ! command -v hyperfine >/dev/null; then
        start=$(date +%s%N)
        for ((run = 0; run < runs; run++)); do $command >/dev/null 2>&1; done
        end=$(date +%s%N)
        mean=$(awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.2f", ns / n / 1e6 }')
    fi
    printf '%-32s %12s %14s\n' "${names[$i]}" "$mean" "$(peak_kib "$command")"
done
