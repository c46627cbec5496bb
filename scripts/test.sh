#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test,
# once as a normal build and once under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

"$root/scripts/install_deps.sh"

# The configure, build and test settings of each build live in CMakePresets.json;
# each preset builds in build/<preset>.
run_suite() {  # preset
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

echo "== normal build"
run_suite normal
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
run_suite sanitize

for extra in "$root"/scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra")"
  bash "$extra"
done
echo "all test stages passed"
