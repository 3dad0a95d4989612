# Sourced by the benchmark scripts that talk to the stand-in engine (with release-build.sh).
#
#   engine_bench BUILD_DIR    builds zinthctl and the stand-in engine there (release_build),
#                             sets `zinthctl` to the program, makes a throw-away folder `work`
#                             and starts the engine in it (start_engine); on exit the engine is
#                             stopped and `work` removed.
#   start_engine PROGRAM DIR  starts the stand-in engine with its output in DIR, waits for the
#                             URL it prints first and sets `server` to it and `engine_pid` to
#                             its process; stop_engine ends it.
#   test_token PAYLOAD_JSON   an unsigned token of the kind the stand-in engine accepts: the
#                             header {"alg":"none","typ":"JWT"}, the payload and a dummy
#                             signature, each part base64url without padding, as the stand-in
#                             issuer makes them.
#   bench_context TOKEN       makes the active context `bench` of $HOME's configuration: the
#                             engine at `server`, the tenant `bench`, TOKEN as its static token.

engine_pid=
server=
work=

start_engine() {
  local program=$1 dir=$2
  "$program" >"$dir/engine.out" 2>"$dir/engine.log" &
  engine_pid=$!
  for _ in $(seq 100); do [ -s "$dir/engine.out" ] && break; sleep 0.1; done
  server=$(head -n 1 "$dir/engine.out")
  if [ -z "$server" ]; then
    echo "the stand-in engine printed no URL; see $dir/engine.log" >&2
    exit 1
  fi
}

stop_engine() {
  if [ -n "$engine_pid" ]; then kill "$engine_pid" 2>/dev/null || true; fi
}

remove_engine_bench() {
  stop_engine
  if [ -n "$work" ]; then rm -rf "$work"; fi
}

engine_bench() {
  local build=$1
  release_build "$build" zinthctl engine
  zinthctl=$(realpath "$build/src/zinthctl/zinthctl")
  work=$(mktemp -d)
  trap remove_engine_bench EXIT
  start_engine "$(realpath "$build/tools/engine")" "$work"
}

base64url() { base64 -w0 | tr '+/' '-_' | tr -d '='; }

test_token() {
  printf '%s.%s.c2lnbmF0dXJl\n' "$(printf '%s' '{"alg":"none","typ":"JWT"}' | base64url)" \
    "$(printf '%s' "$1" | base64url)"
}

bench_context() {
  "$zinthctl" config set-context bench --server "$server" --default-tenant bench >/dev/null 2>&1
  "$zinthctl" config use-context bench >/dev/null
  "$zinthctl" config set auth.token "$1" >/dev/null
}
