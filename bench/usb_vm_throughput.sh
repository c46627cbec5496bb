#!/usr/bin/env bash
# Both loaders' image throughput over the emulated full-speed USB link of the
# QEMU guest (scripts/usb_vm/): the box is usb_gadget_box on dummy_hcd, the
# loader writes through the guest kernel's hidraw and usbhid. Images of 64 KB
# and 1 MB; throughput is the image's bytes over the box's time from its first
# to its last image report. Compared with the loaders' own pacing ceiling
# (16 reports, then 5 ms, per 1024 bytes: 48.8 to 50 kB/s) and a full-speed
# interrupt endpoint's 64 000 B/s (one 64-byte report per 1 ms frame).
# Not a test: the figures depend on the machine (QEMU without KVM here).
#   bench/usb_vm_throughput.sh [build folder]     (default build/normal)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ "${1:-}" = --in-guest ]; then
  bin=$2
  work=$USB_VM_OUT/bench
  rm -rf "$work"; mkdir -p "$work"
  cp "$bin/flash_loader" "$bin/flash_loader_basic" "$bin/usb/libHIDcontrol.so" "$work/"
  printf '%-20s %9s %10s %10s %9s %9s\n' loader bytes box_ms "B/s" "of 48.8k" "of 64k"
  for loader in flash_loader flash_loader_basic; do
    for size in 65536 1048576; do
      head -c "$size" /dev/urandom >"$work/fw.bin"
      rm -f "$work/result.txt" "$work"/HID_* "$USB_VM_OUT/HID_Load.tmp"
      (cd "$work" && timeout 900 "$bin/usb_gadget_box" --expect fw.bin --result result.txt \
         -- "./$loader" fw.bin >/dev/null 2>&1)
      us=$(sed -n 's/.* result=match duration_us=\([0-9]*\).*/\1/p' "$work/result.txt")
      if [ -z "$us" ]; then
        printf '%-20s %9s  failed: %s\n' "$loader" "$size" "$(cat "$work/result.txt" 2>/dev/null)"
        continue
      fi
      rate=$(( size * 1000000 / us ))
      printf '%-20s %9s %10s %10s %8s%% %8s%%\n' "$loader" "$size" $((us / 1000)) "$rate" \
        $(( rate * 100 / 48762 )) $(( rate * 100 / 64000 ))
    done
  done
  exit 0
fi

build=${1:-$root/build/normal}
cmake --build "$build" --target usb_gadget_box flash_loader flash_loader_basic hidcontrol_hidraw >/dev/null
out=$root/build/usb_vm/bench
"$root/scripts/usb_vm/run.sh" "$out" 3600 bash "$here/usb_vm_throughput.sh" --in-guest "$build/bin"
cat "$out/guest.log"
