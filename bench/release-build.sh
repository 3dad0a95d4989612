# Sourced by the benchmark scripts: release_build DIR TARGET... builds the given targets in a
# release build of their own (no tests, no benchmark programs), with the build's output in
# DIR/build.log, shown only when the build fails. JOBS sets the parallelism (default 3).
release_build() {
  local build=$1
  shift
  mkdir -p "$build"
  local log=$build/build.log
  if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DZINTH_TESTS=OFF -DZINTH_BENCH=OFF &&
      cmake --build "$build" --parallel "${JOBS:-3}" --target "$@"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "build failed; see $log" >&2
    exit 1
  fi
}

# require_tools TOOL...: stops with advice when a tool the benchmark runs is missing.
require_tools() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 1; }
  done
}

# require_before PATH: stops when BEFORE is set to something that is not an executable.
require_before() {
  if [ -n "$1" ] && [ ! -x "$1" ]; then
    echo "BEFORE=$1 is not an executable" >&2
    exit 1
  fi
}
