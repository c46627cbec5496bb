#!/bin/sh
# Lays out a Windows demo folder from a Windows build (build/win64/bin or
# build/win32/bin): box_update.exe, and in _tmp_ the loaders, HIDcontrol.dll,
# the update scripts as .bat files, the instructions and two sample firmware
# images made here (no binary is kept in the repository). The library is the
# virtual box's, or with `usb` ours for a real box (BIN_DIR/win32hid/).
#   demo/win/lay_out.sh BIN_DIR DEST [virtual|usb]
set -eu
bin=$1
dest=$2
library=${3:-virtual}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$dest/_tmp_"
cp "$bin/box_update.exe" "$dest/"
cp "$bin/flash_loader.exe" "$bin/flash_loader_basic.exe" "$dest/_tmp_/"
case $library in
  virtual) cp "$bin/HIDcontrol.dll" "$dest/_tmp_/" ;;
  usb) cp "$bin/win32hid/HIDcontrol.dll" "$dest/_tmp_/" ;;
  *) echo "lay_out.sh: library is virtual or usb, not $library" >&2; exit 2 ;;
esac
cp "$here"/_tmp_/*.bat "$dest/_tmp_/"
# The instructions are the same on every platform.
cp "$here/../_tmp_/D1.txt" "$here/../_tmp_/D3.txt" "$dest/_tmp_/"

sh "$here/../sample_image.sh" "$dest/_tmp_/box_fw.v108.bin" v108
sh "$here/../sample_image.sh" "$dest/_tmp_/box_fw.v107.bin" v107
