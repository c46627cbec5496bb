#!/usr/bin/env bash
# Times our HIDcontrol.dll for real USB on Windows (x64) under Wine: the scan
# with no device, and, with the virtual box's bootloader behind an emulated
# hidraw node (usb_kernel_box, umockdev) that Wine's HID bus driver finds,
# the scan that finds it, a read with no report waiting (the DLL waits 2 ms,
# then calls the read off), and a 64 KB image flashed by flash_loader.
# Not part of the tests; figures from a shared machine only ever err long.
# Usage: [ROUNDS=n] [KERNEL_BOX=usb_kernel_box] bench/hidcontrol_win32_bench.sh
#   (KERNEL_BOX: one built elsewhere; by default the host build's, if any)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-200}
win=$root/build/bench-win64
host=$root/build/bench

cmake -S "$root" -B "$win" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBOX_BUILD_GUI=OFF >/dev/null
cmake --build "$win" --target hidcontrol_win32 hidcontrol_probe flash_loader >/dev/null
cmake -S "$root" -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBOX_BUILD_TESTS=OFF \
  -DBOX_BUILD_GUI=OFF >/dev/null
kernel_box=${KERNEL_BOX:-}
if [ -z "$kernel_box" ] && cmake --build "$host" --target usb_kernel_box >/dev/null 2>&1; then
  kernel_box=$host/bin/usb_kernel_box
fi
bin=$win/bin

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'timeout 30 wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
# A kernel without 32-bit support cannot start Wine's 32-bit loader.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  mkdir -p "$scratch/bin"
  for name in wine wine-stable; do  # wineboot and friends start wine-stable
    printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' > "$scratch/bin/$name"
    chmod +x "$scratch/bin/$name"
  done
  export PATH=$scratch/bin:$PATH WINELOADER=/usr/lib/wine/wine64
fi
timeout 300 wineboot -i >/dev/null 2>&1
# winebus.sys hands hidraw devices to its udev backend only with SDL off.
timeout 60 wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
  /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null
timeout 60 wineserver -w

echo "-- no device"
(cd "$bin" && timeout 300 wine hidcontrol_probe.exe win32hid/HIDcontrol.dll 0483 572a "$rounds")
timeout 60 wineserver -w
if [ -z "$kernel_box" ]; then
  echo "-- no usb_kernel_box (umockdev) in the host build: nothing timed against a device"
  exit 0
fi
echo "-- the emulated box"
(cd "$bin" && timeout 300 "$kernel_box" --run-ms 200000 -- sh -c \
  "wine hidcontrol_probe.exe win32hid/HIDcontrol.dll 0483 572a $rounds; wineserver -k")
work=$scratch/flash
mkdir -p "$work"
cp "$bin/flash_loader.exe" "$bin/win32hid/HIDcontrol.dll" "$work/"
head -c 65536 /dev/urandom > "$work/fw.bin"
echo "-- flash_loader, 64 KB image"
start=$(date +%s%N)
(cd "$work" && timeout 300 "$kernel_box" --expect fw.bin --run-ms 200000 -- \
  sh -c "wine flash_loader.exe fw.bin; wineserver -k")
echo "wall (Wine start included): $(( ($(date +%s%N) - start) / 1000000 )) ms"
