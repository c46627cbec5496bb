#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test,
# once as a normal build and once under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

stage_times=()
timed() {  # NAME COMMAND...: runs a stage and keeps its wall time for the table
  local name=$1 started=$SECONDS rc=0
  shift
  "$@" || rc=$?
  stage_times+=("$(printf '%-28s %4d:%02d' "$name" $(( (SECONDS - started) / 60 )) $(( (SECONDS - started) % 60 )))")
  if [ "$rc" = 77 ]; then stage_times[-1]+="  (skipped)"; rc=0; fi
  return "$rc"
}
print_times() {
  echo "== wall time of each stage"
  printf '%s\n' "${stage_times[@]}"
  printf '%-28s %4d:%02d\n' "whole test command" $(( SECONDS / 60 )) $(( SECONDS % 60 ))
}
trap print_times EXIT

timed install_deps "$root/scripts/install_deps.sh"

# The configure, build and test settings of each build live in CMakePresets.json;
# each preset builds in build/<preset>.
run_suite() {  # preset
  # Chained: a stage runs where set -e does not reach (timed's "||").
  cmake --preset "$1" &&
    cmake --build --preset "$1" -j "$jobs" &&
    ctest --preset "$1" -j "$jobs"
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
echo "all test stages passed"
