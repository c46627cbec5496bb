#!/usr/bin/env bash
# Format stage of the test command: every C and C++ file of the tree must be
# as clang-format (.clang-format) writes it. Lists the files that are not and
# fails. BOX_FORMAT_CHECK=0 skips the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/stage_note.sh
if [ "${BOX_FORMAT_CHECK:-1}" = 0 ]; then
  stage_note "BOX_FORMAT_CHECK=0"
  exit 77
fi
command -v clang-format >/dev/null || { echo "clang-format not found" >&2; exit 1; }

unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE...):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "every C and C++ file is formatted"
