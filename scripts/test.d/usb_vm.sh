#!/usr/bin/env bash
# The real Linux USB and HID stack stage of the test command: a QEMU guest
# with Debian's kernel, the box as a USB HID gadget on the dummy host
# controller, the guest's own usbhid/hidraw and systemd-udevd, and this
# build's loaders and box_update unchanged (scripts/usb_vm/cases.sh lists the
# cases). BOX_LONG_FAULTS=1 adds the flash loader against a box that leaves
# mid-image (about twelve minutes by design). Exit 77 when QEMU cannot run.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$root/build/normal
out=$root/build/usb_vm/run

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target usb_gadget_box virtual_box flash_loader flash_loader_basic \
  hidcontrol_hidraw hidcontrol_virtual box_update usb_library_probe
limit=1800  # about 5 min under TCG on the idle 2-core machine, 1159 s at load 20
[ "${BOX_LONG_FAULTS:-}" = 1 ] && limit=2700
set +e
"$root/scripts/usb_vm/run.sh" "$out" "$limit" bash "$root/scripts/usb_vm/cases.sh" "$build/bin"
rc=$?
set -e
[ -f "$out/guest.log" ] && cat "$out/guest.log"
case $rc in
  0) echo "usb_vm stage passed (screenshots: $out/cases/window/screens)" ;;
  77) exit 77 ;;
  *) echo "usb_vm stage FAILED (guest: $out/guest.log, console: $out/console.log)" >&2 ;;
esac
exit "$rc"
