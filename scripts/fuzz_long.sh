#!/usr/bin/env bash
# The long fuzzing run: every target (or those named as arguments) for
# FUZZ_SECONDS each (default 600), one after the other. The working corpora
# grow in build/sanitize/corpus/<name> and are kept between runs; crashes land in
# build/sanitize/artifacts/<name>. A crash found here is fixed, and its input is
# copied into fuzz/corpus/<name>/ as a regression case.
#   FUZZ_SECONDS=1800 scripts/fuzz_long.sh flash_reply basic_reply
set -uo pipefail
source "$(dirname "$0")/fuzz_common.sh"

seconds=${FUZZ_SECONDS:-600}
fuzz_build_targets || exit 1
targets=${*:-$(fuzz_targets)}
mkdir -p "$fuzz_build/logs"

failed=0
for name in $targets; do
  fuzz_run "$name" "$fuzz_build/corpus/$name" "$fuzz_build/artifacts/$name" \
    "$fuzz_build/logs/$name.log" -max_total_time="$seconds" -reload=1 || failed=1
done
exit "$failed"
