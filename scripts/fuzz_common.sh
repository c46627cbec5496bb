# Shared by scripts/test.d/fuzz.sh and scripts/fuzz_long.sh: builds the
# sanitize preset whole in build/sanitize, which holds the libFuzzer targets
# beside the sanitizer tests (one clang build of the tree, instrumented for
# both), and runs one target. In the test command the sanitizer stage has
# built it already, so this only checks that nothing is out of date.
# Sourced, not run.

fuzz_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_build="$fuzz_root/build/sanitize"

fuzz_build_targets() {
  (cd "$fuzz_root" && cmake --preset sanitize && cmake --build --preset sanitize -j "$(nproc)")
}

# Names of the built targets, without the _fuzz suffix.
fuzz_targets() {
  local bin
  for bin in "$fuzz_build"/bin/*_fuzz; do
    [ -x "$bin" ] && basename "$bin" _fuzz
  done
}

# fuzz_run name work_corpus artifacts log [libFuzzer options...]
# Runs the target over its working corpus, which starts as a copy of the
# repository's seeds. Returns libFuzzer's status; prints the executions.
fuzz_run() {
  local name=$1 corpus=$2 artifacts=$3 log=$4; shift 4
  mkdir -p "$corpus" "$artifacts"
  cp -n "$fuzz_root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  local status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzz_build/bin/${name}_fuzz" "$corpus" -artifact_prefix="$artifacts/" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$@" >"$log" 2>&1 || status=$?
  local runs
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -Eo '[0-9]+$' || true)
  printf '%-16s %10s executions  status %s\n' "$name" "${runs:-?}" "$status"
  if [ "$status" != 0 ]; then
    grep -E 'ERROR|invariant broken|SUMMARY|Test unit written' "$log" | head -20
    ls "$artifacts"
  fi
  return "$status"
}
