#!/usr/bin/env bash
# clang-tidy over the tree, on demand (not part of the test command): the
# checks are in .clang-tidy. Uses the compile commands of a build folder,
# configured with the normal preset when it has none.
#
#   scripts/tidy.sh                 every C++ source of ours
#   scripts/tidy.sh FILE...         only these
#   BOX_TIDY_BUILD=build/x scripts/tidy.sh   another build folder
#
# Prints the findings as warnings; it fails only when a file cannot be read
# or compiled.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BOX_TIDY_BUILD:-$root/build/normal}

if [ ! -f "$build/compile_commands.json" ]; then
  cmake --preset normal -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fi
command -v run-clang-tidy >/dev/null || { echo "run-clang-tidy not found (package clang-tidy)" >&2; exit 1; }

if [ $# -gt 0 ]; then
  files=("$@")
else
  # Every source the build compiles, the tests and fuzz targets included.
  mapfile -t files < <(python3 -c '
import json, sys
for entry in json.load(open(sys.argv[1])):
    path = entry["file"]
    if not path.startswith(sys.argv[2] + "/build/") and path.endswith(".cpp"):
        print(path)' "$build/compile_commands.json" "$root" | sort -u)
fi
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${files[@]}"
