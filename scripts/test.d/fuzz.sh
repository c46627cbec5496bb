#!/usr/bin/env bash
# Short fuzzing stage of the test command: builds every libFuzzer target with
# clang and runs each one briefly over a temporary copy of its seed corpus
# (every seed, the regression inputs among them, runs first). Any crash,
# sanitizer report, time-out or broken invariant fails the stage.
set -euo pipefail
source "$(dirname "$0")/../fuzz_common.sh"

seconds=${FUZZ_SECONDS:-6}
fuzz_build_targets
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
targets=$(fuzz_targets)
[ -n "$targets" ] || { echo "no fuzz targets were built" >&2; exit 1; }
for name in $targets; do
  fuzz_run "$name" "$scratch/corpus/$name" "$scratch/artifacts/$name" "$scratch/$name.log" \
    -max_total_time="$seconds" || failed=1
done
exit "$failed"
