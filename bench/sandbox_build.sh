# Sourced by the scripts that measure the real client (scripts/bench-client, scripts/bench-start):
# the one optimised build of the sandbox programs they share.

# bench_sandbox_build BUILD LOG TARGET...: the sandbox preset as Release in BUILD (configured on
# first use), then TARGET..., one build of the tree at a time; the build's output goes to LOG and
# its end to stderr when it fails. The sandbox's state comes first: the build compiles in its
# release key and trusts its CA.
bench_sandbox_build() {
  local build=$1 log=$2
  shift 2
  tools/sandbox/make-state "$build/sandbox-state" >/dev/null
  mkdir -p "$build"
  (
    flock 9
    echo "== building the optimised sandbox programs ($build)"
    [[ -f $build/CMakeCache.txt ]] || cmake --preset sandbox -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "${BENCH_JOBS:-3}" --target "$@" >"$log" 2>&1 ||
      { tail -40 "$log" >&2; exit 1; }
  ) 9>"$build/.build-lock"
}
