#!/bin/sh
# Starts the installed box_update on an update package the user chose, in a
# writable copy of it, so nothing is ever written into the installed tree or
# into the package as it was received.
#   box-update [PACKAGE_FOLDER_OR_ARCHIVE]
#   box-update --prepare PACKAGE_FOLDER_OR_ARCHIVE   makes the copy, prints its
#                                                    folder, starts nothing
# Without a package it asks for a folder (zenity or kdialog). The package is
# checked with package_update first; a package with problems is not started.
# The copy (under ${XDG_DATA_HOME:-~/.local/share}/box_update/) runs the
# installed box_update, flash_loader and flash_loader_basic; the HID library
# stays the package's own, and a package without one gets the installed one
# (for a real box). A signed package, where the installation trusts signing
# keys, must be signed with one of them; its copy stays exactly as the maker
# signed it (its own programs and library), since any file put in would break
# the signature the window checks.
set -eu
# Installed as PREFIX/bin/box-update beside package_update; the programs lie
# in PREFIX/lib/box_update.
bin=$(dirname "$(readlink -f "$0")")
programs=$bin/../lib/box_update
packager=$bin/package_update
keys=$bin/../share/box_update/keys

say() {  # shows an error where the user will see it
  printf 'box-update: %s\n' "$1" >&2
  if [ -z "${prepare_only:-}" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    if command -v zenity >/dev/null 2>&1; then zenity --error --no-markup --text="$1" 2>/dev/null || true
    elif command -v kdialog >/dev/null 2>&1; then kdialog --error "$1" 2>/dev/null || true
    fi
  fi
}

prepare_only=
if [ "${1:-}" = --prepare ]; then prepare_only=1; shift; fi
package=${1:-}
if [ -z "$package" ]; then
  if command -v zenity >/dev/null 2>&1; then
    package=$(zenity --file-selection --directory --title="Choose the update package folder") || exit 0
  elif command -v kdialog >/dev/null 2>&1; then
    package=$(kdialog --getexistingdirectory "$HOME" --title "Choose the update package folder") || exit 0
  else
    say "give the update package folder or archive: box-update PACKAGE"
    exit 2
  fi
fi

case $package in
  *.zip) say "$package is a package for Windows"; exit 1 ;;
esac
if [ -e "$package/box_update.exe" ]; then
  say "$package is a package for Windows"
  exit 1
fi
signed=
if [ -d "$package" ]; then
  [ -f "$package/SHA256SUMS.sig" ] && signed=1
else
  tar -tzf "$package" 2>/dev/null | grep -qE '(^|/)SHA256SUMS\.sig$' && signed=1
fi
# The check's options, kept as the positional parameters so that a key's
# path may hold blanks.
set --
for key in "$keys"/*.pub; do
  if [ -f "$key" ]; then set -- "$@" --public-key "$key"; fi
done
if [ "$#" -gt 0 ]; then
  # The installed window runs only what a trusted key signed: a package it
  # would refuse is refused here, before anything is copied.
  [ -n "$signed" ] || { say "$package is not signed by the box's maker: download it again from the maker"; exit 1; }
else
  signed=
  # A Linux package may leave out the HID library: the copy gets the installed one.
  if [ -f "$programs/usb/libHIDcontrol.so" ]; then set -- --installed-library; fi
fi
if ! problems=$("$packager" --check "$@" "$package" 2>&1); then
  say "the package cannot be used:
$problems"
  exit 1
fi

name=$(basename "$package")
name=${name%.tar.gz}; name=${name%.tgz}
base=${XDG_DATA_HOME:-$HOME/.local/share}/box_update
mkdir -p "$base"
work=$(mktemp -d "$base/$name.$(date +%Y%m%d-%H%M%S).XXXX")
if [ -d "$package" ]; then
  cp -R "$package/." "$work/"
else
  # Checked above: no entry climbs out of the package.
  tar -xzf "$package" -C "$work" --no-same-owner
  top=$(find "$work" -mindepth 1 -maxdepth 1)
  if [ "$(printf '%s\n' "$top" | wc -l)" = 1 ] && [ -d "$top/_tmp_" ]; then
    mv "$top"/* "$work/" && rmdir "$top"
  fi
fi
chmod -R u+w "$work"
if [ -n "$signed" ]; then
  if [ -n "$prepare_only" ]; then printf '%s\n' "$work"; exit 0; fi
  cd "$work"
  exec ./box_update
fi
cp "$programs/box_update" "$work/box_update"
cp "$programs/flash_loader" "$programs/flash_loader_basic" "$work/_tmp_/"
[ -f "$work/_tmp_/libHIDcontrol.so" ] || cp "$programs/usb/libHIDcontrol.so" "$work/_tmp_/"
# box_update checks the files SHA256SUMS lists before an update: the
# installed programs, put in after the package's check, are listed with their
# own sums.
if [ -f "$work/SHA256SUMS" ]; then
  (cd "$work" &&
   { grep -vE ' [ *](box_update|_tmp_/flash_loader|_tmp_/flash_loader_basic)$' SHA256SUMS || true
     sha256sum box_update _tmp_/flash_loader _tmp_/flash_loader_basic; } > SHA256SUMS.new &&
   mv SHA256SUMS.new SHA256SUMS)
fi

if [ -n "$prepare_only" ]; then
  printf '%s\n' "$work"
  exit 0
fi
cd "$work"
exec ./box_update
