#!/bin/sh
# Writes a sample firmware image for the demo and the tests: a header line and
# a repeated pattern, 6000 bytes, so that its last block needs filling (no
# binary is kept in the repository).
#   demo/sample_image.sh FILE VERSION
set -eu
{ printf 'CONTROL BOX FIRMWARE %s\n' "$2"
  yes "sample firmware $2 for the demo of the control box updater" ; } | head -c 6000 > "$1"
