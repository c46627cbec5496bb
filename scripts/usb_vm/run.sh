#!/usr/bin/env bash
# Runs a command as root in a QEMU guest with Debian's own kernel: the host's
# root is the guest's (read-only), so the guest runs this build unchanged.
# The guest hides the host's /tmp, /run and /var/tmp under fresh ones, and
# an ordinary user there cannot enter a folder of mode 700 (a home, root's
# own): so the checkout (read-only), OUT (writable) and any other folder an
# argument names are shared apart and seen under /run/usb_vm/, and the
# arguments are rewritten to those paths. The kernel's dummy USB controller
# and HID gadget driver are loaded (full speed, two controllers). Where
# /dev/kvm works the guest runs on it, and on the emulator (TCG) when it
# shows no sign of life within USB_VM_KVM_WAIT seconds (default 20);
# USB_VM_ACCELS=tcg keeps to the emulator.
#   run.sh OUT SECONDS COMMAND [ARGUMENTS...]
# Exit code: the command's; 1 on a kernel oops, a time-out, a guest that
# did not start or does not see what the command needs; 77 with one line
# when QEMU cannot run here at all.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd -P)
out=$(mkdir -p "$1" && cd "$1" && pwd -P)
limit=$2
shift 2

source "$here/../stage_note.sh"
if ! command -v qemu-system-x86_64 >/dev/null 2>&1 || ! qemu-system-x86_64 --version >/dev/null 2>&1; then
  stage_note "qemu-system-x86_64 cannot run here (Debian package qemu-system-x86)"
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

# The folders the guest mounts under /run/usb_vm/<tag>: OUT, the checkout,
# and the folder of each argument that lies elsewhere.
guest_base=/run/usb_vm
share_tags=(out checkout)
share_paths=("$out" "$root")
mapped=
map_path() {  # HOST_PATH [no-share]: sets mapped to where the guest sees it, sharing its folder when none holds it
  local path=$1 i
  for i in "${!share_paths[@]}"; do
    case $path in
      "${share_paths[$i]}") mapped=$guest_base/${share_tags[$i]}; return ;;
      "${share_paths[$i]}"/*) mapped=$guest_base/${share_tags[$i]}${path#"${share_paths[$i]}"}; return ;;
    esac
  done
  mapped=$path
  [ "${2:-}" = no-share ] && return
  local folder=$path
  [ -d "$folder" ] || folder=$(dirname "$path")
  share_tags+=("share${#share_tags[@]}")
  share_paths+=("$folder")
  map_path "$path"
}
guest_args=()
checks=()
for arg in "$@"; do
  if [ "${arg#/}" != "$arg" ] && [ -e "$arg" ]; then
    arg=$(realpath "$arg")
    map_path "$arg"
    guest_args+=("$mapped")
    checks+=("$arg" "$mapped")
  else
    guest_args+=("$arg")
  fi
done
map_path "$(pwd -P)" no-share
workdir=$mapped

# What the guest runs (with bash, which reads what printf %q writes), from
# this folder where the guest sees it. It first checks that it sees every
# path it was given, so a folder the guest cannot see is named as such and
# not taken for a failing case.
{
  for (( i = 0; i < ${#checks[@]}; i += 2 )); do
    printf '[ -e %q ] || { echo %q; exit 1; }\n' "${checks[i+1]}" \
      "usb_vm: the guest does not see ${checks[i]} (as ${checks[i+1]}): its folder is not shared with the guest"
  done
  printf 'cd %q 2>/dev/null || cd /\n' "$workdir"
  printf 'export USB_VM_OUT=%q\n' "$guest_base/out"
  for name in BOX_LONG_FAULTS; do
    [ -n "${!name:-}" ] && printf 'export %s=%q\n' "$name" "${!name}"
  done
  printf '%q ' "${guest_args[@]}"
  printf '\n'
} >"$out/guest.cmd"

# QEMU takes a comma inside an option's value doubled.
fsdevs=()
for i in "${!share_tags[@]}"; do
  readonly_opt=,readonly=on
  [ "${share_tags[$i]}" = out ] && readonly_opt=
  fsdevs+=(-fsdev "local,id=${share_tags[$i]},path=${share_paths[$i]//,/,,}$readonly_opt,security_model=passthrough,multidevs=remap"
           -device "virtio-9p-pci,fsdev=${share_tags[$i]},mount_tag=${share_tags[$i]}")
done

console=$out/console.log
# KVM where this process may open it, the emulator after it or alone;
# USB_VM_ACCELS names the order to try instead ("tcg": the emulator only).
accels=(tcg)
if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then accels=(kvm tcg); fi
[ -z "${USB_VM_ACCELS:-}" ] || read -ra accels <<<"$USB_VM_ACCELS"
started=$(date +%s)
qemu_rc=
for accel in "${accels[@]}"; do
  rm -f "$out/guest.rc" "$out/guest.log"
  # no_timer_check: an emulated CPU on a busy host can miss the kernel's
  # early check of the timer interrupt, which then panics at boot.
  timeout -k 10 "$limit" qemu-system-x86_64 -machine "q35,accel=$accel" -cpu max -smp 2 -m 2048 \
    -nographic -no-reboot -nodefaults -serial stdio \
    -kernel "$kernel/vmlinuz" -initrd "$out/initrd.img" \
    -append "console=ttyS0 loglevel=4 panic=-1 no_timer_check" \
    -fsdev local,id=hostroot,path=/,readonly=on,security_model=passthrough,multidevs=remap \
    -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
    "${fsdevs[@]}" \
    </dev/null >"$console" 2>&1 &
  qemu=$!
  if [ "$accel" = kvm ]; then
    # A KVM guest once hung in the kernel's start: no init line in time, the
    # emulator takes over.
    waited=0
    until grep -q 'usb_vm: init started' "$console" 2>/dev/null || ! kill -0 "$qemu" 2>/dev/null; do
      if [ "$waited" -ge "${USB_VM_KVM_WAIT:-20}" ]; then
        echo "usb_vm: no sign of life from the KVM guest in $waited s: on to the emulator (TCG)"
        kill "$qemu" 2>/dev/null
        break
      fi
      sleep 1
      waited=$((waited + 1))
    done
    if ! grep -q 'usb_vm: init started' "$console" 2>/dev/null; then
      wait "$qemu" 2>/dev/null || true
      continue
    fi
  fi
  qemu_rc=0
  wait "$qemu" || qemu_rc=$?
  break
done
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
