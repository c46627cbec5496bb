#!/usr/bin/env bash
# Runs a command as root in a QEMU guest with Debian's own kernel: the host's
# root is the guest's (read-only), so the guest runs this build unchanged, and
# OUT is writable at the same path. The kernel's dummy USB controller and HID
# gadget driver are loaded (full speed, two controllers).
#   run.sh OUT SECONDS COMMAND [ARGUMENTS...]
# Exit code: the command's; 1 on a kernel oops, a time-out or a guest that
# did not start; 77 with one line when QEMU cannot run here at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
limit=$2
shift 2

if ! command -v qemu-system-x86_64 >/dev/null 2>&1 || ! qemu-system-x86_64 --version >/dev/null 2>&1; then
  echo "SKIPPED: qemu-system-x86_64 cannot run here (Debian package qemu-system-x86)"
  exit 77
fi
for tool in cpio busybox; do
  command -v "$tool" >/dev/null || { echo "usb_vm: $tool is missing (scripts/install_deps.sh)" >&2; exit 1; }
done

kernel=$("$here/kernel.sh" "${USB_VM_CACHE:-$root/build/usb_vm/cache}")

# The initramfs: busybox, the modules and their order, the init program.
initrd=$out/.initrd
rm -rf "$initrd" "$out/initrd.img"
mkdir -p "$initrd"/{bin,dev,proc,sys,modules}
cp "$(command -v busybox)" "$initrd/bin/busybox"
cp "$kernel"/modules/*.ko "$initrd/modules/"
cp "$kernel/load-order" "$initrd/load-order"
cp "$here/init.sh" "$initrd/init"
chmod 755 "$initrd/init"
(cd "$initrd" && find . | cpio -o -H newc --quiet | gzip -1) >"$out/initrd.img"
rm -rf "$initrd"

# What the guest runs, in the folder it shares with us.
{
  printf 'cd %q\n' "$(pwd)"
  printf 'export USB_VM_OUT=%q\n' "$out"
  for name in BOX_LONG_FAULTS; do
    [ -n "${!name:-}" ] && printf 'export %s=%q\n' "$name" "${!name}"
  done
  printf '%q ' "$@"
  printf '\n'
} >"$out/guest.cmd"
rm -f "$out/guest.rc" "$out/guest.log"

console=$out/console.log
started=$(date +%s)
set +e
timeout -k 10 "$limit" qemu-system-x86_64 -machine q35,accel=tcg -cpu max -smp 2 -m 2048 \
  -nographic -no-reboot -nodefaults -serial stdio \
  -kernel "$kernel/vmlinuz" -initrd "$out/initrd.img" \
  -append "console=ttyS0 loglevel=4 panic=-1 usb_vm.out=$out" \
  -fsdev local,id=hostroot,path=/,readonly=on,security_model=passthrough,multidevs=remap \
  -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
  -fsdev local,id=scratch,path="$out",security_model=passthrough \
  -device virtio-9p-pci,fsdev=scratch,mount_tag=scratch \
  </dev/null >"$console" 2>&1
qemu_rc=$?
set -e
echo "usb_vm: the guest ran $(( $(date +%s) - started )) s ($(cat "$kernel/package"))"

failed=0
if grep -nE "Oops|BUG:|Kernel panic|general protection fault|WARNING: CPU|Call Trace" "$console"; then
  echo "usb_vm: FAILED: the guest's kernel reported the fault above (see $console)"
  failed=1
fi
if [ "$qemu_rc" = 124 ] || [ "$qemu_rc" = 137 ]; then
  echo "usb_vm: FAILED: the guest did not finish within $limit s (see $console, $out/guest.log)"
  exit 1
fi
if [ ! -f "$out/guest.rc" ]; then
  echo "usb_vm: FAILED: the guest ended without running the command (QEMU exit $qemu_rc); console:"
  tail -n 30 "$console"
  exit 1
fi
rc=$(cat "$out/guest.rc")
[ "$failed" = 0 ] || exit 1
exit "$rc"
