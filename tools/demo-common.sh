# Shared by the demo scripts (sourced, not run): builds the program and the given stand-in
# servers, makes a throw-away home folder, starts servers on 127.0.0.1 and signs in.
# Expects `root` (the repository) to be set by the caller.

build="$root/build/demo"
zinthctl="$build/src/zinthctl/zinthctl"

# build TARGET... : installs the packages that are missing (as scripts/test does; needs root or
# sudo when any is missing), then a release build of the program and the given servers (JOBS,
# default 3).
build() {
  "$root/scripts/setup"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZINTH_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-3}" --target zinthctl "$@" >/dev/null
}

home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" NO_PROXY='*' no_proxy='*'

# start NAME ARGS... : starts a stand-in server and waits for it to print its URL.
start() {
  local name=$1
  shift
  "$build/tools/$name" "$@" >"$home/$name.out" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$home/$name.out" ] && break; sleep 0.1; done
}

# url NAME : the URL a started server printed.
url() { head -n 1 "$home/$1.out"; }

# login : `zinthctl login` in the background, approving the code through the verification
# page the way a person would in a browser.
login() {
  "$zinthctl" login >"$home/login.out" &
  local login_pid=$!
  pids+=("$login_pid")
  for _ in $(seq 100); do grep -q '^Visit ' "$home/login.out" && break; sleep 0.1; done
  sed -n 1p "$home/login.out"
  local page
  page=$(sed -n 's/^Visit \(.*\) and enter code: .*/\1/p' "$home/login.out")
  curl -fsS --noproxy '*' "$page" >/dev/null
  echo "(approved the code at $page)"
  wait "$login_pid"
  tail -n +2 "$home/login.out"
}
