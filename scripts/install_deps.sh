#!/usr/bin/env bash
# Installs what building and testing the suite needs on a fresh Debian machine.
# Safe to run again: it only installs what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  python3  # the include rule's check (cmake/include_rule.py)
  clang-format clang-tidy  # scripts/test.d/format.sh, scripts/tidy.sh
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  qt6-base-dev libudev-dev
  libarchive-dev dpkg-dev lintian
  libssl-dev  # package signatures: libcrypto signs and verifies
  # Authenticode on Windows programs: package_update signs and verifies with
  # osslsigncode; its tests make their certificates with openssl.
  osslsigncode openssl
  umockdev libumockdev-dev
  xvfb xauth imagemagick xdotool xclip
  # The window read as a screen reader reads it (tests/gui): the AT-SPI
  # registry, its Python bindings and a D-Bus session of the test's own.
  at-spi2-core gir1.2-atspi-2.0 python3-gi dbus-daemon
  # The real-USB stage (scripts/test.d/usb_vm.sh): QEMU, the guest's
  # initramfs, and systemd-udevd, which runs only inside the guest.
  qemu-system-x86 busybox-static cpio xz-utils udev
)

# The Windows stage (scripts/test.d/wine.sh) installs its own list with
# --windows: the mingw-w64 cross compilers (posix threads) and Wine for 64-
# and 32-bit programs, which needs the i386 architecture; package_update,
# which makes the Windows packages, runs on Linux and needs libarchive, and
# osslsigncode and openssl for the code-signed package.
windows_packages=(
  cmake ninja-build libgtest-dev pkg-config libarchive-dev python3 osslsigncode openssl
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64 wine32:i386
  xvfb xauth imagemagick
  # Where the kernel runs no 32-bit programs, Wine's 32-bit side runs under
  # qemu-i386, registered only inside the stage's own namespace (util-linux's
  # unshare); not qemu-user-binfmt, which would register it machine-wide.
  qemu-user util-linux
)
if [ "${1:-}" = --windows ]; then
  packages=("${windows_packages[@]}")
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    if [ "$(id -u)" != 0 ]; then echo "run as root to add the i386 architecture" >&2; exit 1; fi
    dpkg --add-architecture i386
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then echo "run as root to install: ${missing[*]}" >&2; exit 1; fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
