#!/usr/bin/env bash
# Runs COMMAND where 32-bit x86 Linux programs start under qemu-i386, for a
# kernel that runs none itself (Wine's 32-bit loader is one). The handler is
# registered in a binfmt_misc of a private user and mount namespace (kernels
# since 6.7 give each user namespace its own), so nothing outside changes and
# it is gone when COMMAND's processes end. Run as root, every user id is
# mapped to itself, so files keep their owners and programs that switch to
# another user (nobody) still can; otherwise the caller becomes root inside.
# Exits 3 with the reason on stderr when the machine cannot do this.
#   x86_emulated.sh COMMAND...
set -euo pipefail

# i386 ELF executables and shared objects, as qemu's own binfmt table has it.
# F: the kernel opens qemu-i386 now, so it serves in any mount namespace.
handler_line() {
  printf ':box-qemu-i386:M::%s:%s:%s:F' \
    '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00' \
    '\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff' "$1"
}

if [ "${1:-}" = --inside ]; then
  shift
  binfmt=/proc/sys/fs/binfmt_misc
  error=$(mount -t binfmt_misc box-x86 "$binfmt" 2>&1) ||
    { echo "x86 emulation: binfmt_misc cannot be mounted in a user namespace here: $error" >&2; exit 3; }
  error=$(handler_line "$X86_EMULATED_QEMU" 2>&1 > "$binfmt/register") ||
    { echo "x86 emulation: qemu-i386 cannot be registered: $error" >&2; exit 3; }
  unset X86_EMULATED_QEMU
  exec "$@"
fi

[ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
X86_EMULATED_QEMU=$(command -v qemu-i386) ||
  { echo "x86 emulation: no qemu-i386 (Debian's qemu-user)" >&2; exit 3; }
export X86_EMULATED_QEMU
self=$(readlink -f "$0")

if [ "$(id -u)" != 0 ]; then
  error=$(unshare --user --map-root-user --mount true 2>&1) ||
    { echo "x86 emulation: no user namespace: $error" >&2; exit 3; }
  exec unshare --user --map-root-user --mount -- "$self" --inside "$@"
fi

# Root writes the identity maps itself (no subordinate ids needed): the child
# tells when it is in its namespace, and waits for its maps before it goes
# on; its next exec then gives it root's capabilities there.
sync=$(mktemp -d)
trap 'rm -rf "$sync"' EXIT
mkfifo "$sync/unshared" "$sync/mapped"
unshare --user --mount --propagation private -- \
  /bin/sh -c 'echo > "$1/unshared"; read -r _ < "$1/mapped"; shift; exec "$@"' \
  sh "$sync" "$self" --inside "$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null || true' TERM INT HUP
# Both ends of a fifo wait for each other: no sleep, and a child that failed
# to start is noticed by the timeout.
if ! timeout 30 sh -c 'read -r _ < "$1"' sh "$sync/unshared"; then
  kill "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  echo "x86 emulation: no user namespace (unshare --user --mount did not start within 30 s)" >&2
  exit 3
fi
if ! error=$({ echo '0 0 4294967295' > "/proc/$child/uid_map" &&
               echo '0 0 4294967295' > "/proc/$child/gid_map"; } 2>&1); then
  kill "$child" 2>/dev/null || true
  wait "$child" 2>/dev/null || true
  echo "x86 emulation: the namespace's user ids cannot be mapped: $error" >&2
  exit 3
fi
echo > "$sync/mapped"
status=0
wait "$child" || status=$?
# A signal interrupts the first wait; the child's own status comes after it.
kill -0 "$child" 2>/dev/null && { wait "$child" || status=$?; }
exit "$status"
