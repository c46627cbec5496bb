#!/bin/sh
# Lays out a demo folder from a build: box_update, and in _tmp_ the loaders,
# the HID library, the update scripts, the instructions and two sample
# firmware images made here (no binary is kept in the repository).
#   demo/lay_out.sh BIN_DIR DEST [virtual|usb]
set -eu
bin=$1
dest=$2
library=${3:-virtual}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$dest/_tmp_"
cp "$bin/box_update" "$dest/"
cp "$bin/flash_loader" "$bin/flash_loader_basic" "$dest/_tmp_/"
case $library in
  virtual) cp "$bin/libHIDcontrol.so" "$dest/_tmp_/" ;;
  usb) cp "$bin/usb/libHIDcontrol.so" "$dest/_tmp_/" ;;
  *) echo "lay_out.sh: library is virtual or usb, not $library" >&2; exit 2 ;;
esac
cp "$here"/_tmp_/*.bat "$here/_tmp_/flash_steps.sh" "$here/_tmp_/D1.txt" "$here/_tmp_/D3.txt" \
   "$dest/_tmp_/"

sh "$here/sample_image.sh" "$dest/_tmp_/box_fw.v108.bin" v108
sh "$here/sample_image.sh" "$dest/_tmp_/box_fw.v107.bin" v107
