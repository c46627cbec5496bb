#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test,
# once as a normal build and once under AddressSanitizer and UBSan, then the
# stages of scripts/test.d/. A failing stage does not stop the ones after it;
# the table at the end shows each one passed, skipped (and why) or failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

# Each stage's line in the table: its wall time and how it ended. A stage
# exits 77 when this machine cannot run it, and leaves the one-line reasons
# for what it skipped, whole or in part, in the file BOX_STAGE_NOTES names.
stage_lines=()
failures=0
notes=$(mktemp)
timed() {  # NAME COMMAND...
  local name=$1 started=$SECONDS rc=0 result
  shift
  : >"$notes"
  BOX_STAGE_NOTES=$notes "$@" || rc=$?
  local reasons
  reasons=$(paste -sd ';' "$notes" | sed 's/;/; /g')
  case $rc in
    0) result=passed${reasons:+"; $reasons"} ;;
    77) result="skipped: ${reasons:-this machine cannot run it}" ;;
    *) result="FAILED (exit $rc)"; failures=$((failures + 1)) ;;
  esac
  stage_lines+=("$(printf '%-28s %4d:%02d  %s' "$name" $(( (SECONDS - started) / 60 )) \
    $(( (SECONDS - started) % 60 )) "$result")")
  return 0
}
print_table() {
  echo "== stages"
  printf '%-28s %7s  %s\n' stage time result
  printf '%s\n' "${stage_lines[@]}"
  printf '%-28s %4d:%02d  %s\n' "whole test command" $(( SECONDS / 60 )) $(( SECONDS % 60 )) \
    "$([ "$failures" = 0 ] && echo passed || echo "$failures stage(s) FAILED")"
  rm -f "$notes"
}
trap print_table EXIT

timed install_deps "$root/scripts/install_deps.sh"
# Without its packages no stage can tell anything.
[ "$failures" = 0 ] || exit 1

# The configure, build and test settings of each build live in CMakePresets.json;
# each preset builds in build/<preset>, every target of it (benchmarks too), so
# a moved file cannot leave one behind unbuilt.
run_suite() {  # preset
  # Chained: a stage runs where set -e does not reach (timed's "||").
  cmake --preset "$1" &&
    cmake --build --preset "$1" -j "$jobs" &&
    ctest_noting_skips "$1"
}
# ctest, and the tests that skipped themselves on this machine into the table.
ctest_noting_skips() {  # preset
  local log rc skipped
  log=$(mktemp)
  ctest --preset "$1" -j "$jobs" | tee "$log"
  rc=${PIPESTATUS[0]}
  skipped=$(sed -n '/The following tests did not run:/,/^$/s/.* - \([^ ]*\) (Skipped)$/\1/p' "$log" | paste -sd ' ')
  [ -z "$skipped" ] || echo "skipped tests (their output says why): $skipped" >>"$BOX_STAGE_NOTES"
  rm -f "$log"
  return "$rc"
}

echo "== normal build"
timed "normal build and tests" run_suite normal
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
timed "sanitizer build and tests" run_suite sanitize

for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  timed "$(basename "$extra" .sh)" bash "$extra"
done
[ "$failures" = 0 ] || exit 1
echo "all test stages passed"
