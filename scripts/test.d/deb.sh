#!/usr/bin/env bash
# Linux installation stage of the test command: CPack makes the .deb from the
# normal build (the programs stripped, their debug symbols beside it in
# deb/debug/), its contents are listed, lintian judges it (any error fails the
# stage; warnings and notes are shown), and the launcher of the desktop entry
# is tried from the unpacked .deb on a package that package_update built: it
# works in a writable copy and writes nothing into the installed tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$root/build/normal

cmake --preset normal >/dev/null
cmake --build "$build" -j "$(nproc)" --target box_update flash_loader flash_loader_basic \
  hidcontrol_hidraw write_udev_rule hidcontrol_virtual package_update box_update_docs
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/deb/*.deb)
echo "-- $deb"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Package Version Depends Suggests

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

listing=$(dpkg-deb -c "$deb")
for wanted in ./usr/bin/box-update ./usr/bin/package_update ./usr/lib/box_update/box_update \
    ./usr/lib/box_update/flash_loader ./usr/lib/box_update/flash_loader_basic \
    ./usr/lib/box_update/usb/libHIDcontrol.so ./usr/lib/udev/rules.d/70-control-box.rules \
    ./usr/share/applications/box-update.desktop ./usr/share/icons/hicolor/scalable/apps/box-update.svg \
    ./usr/share/man/man1/box-update.1.gz ./usr/share/man/man1/package_update.1.gz \
    ./usr/share/doc/box-update/copyright ./usr/share/doc/box-update/changelog.Debian.gz; do
  grep -q " $wanted\$" <<<"$listing" || fail "the .deb lacks $wanted"
done

# Debian's own judge of the package: errors fail the stage.
echo "-- lintian"
if ! command -v lintian >/dev/null; then
  fail "lintian is not installed (scripts/install_deps.sh installs it)"
elif ! lintian --fail-on error --display-info --pedantic --tag-display-limit 0 "$deb"; then
  fail "lintian finds errors in the .deb"
fi

installed=$scratch/root
dpkg-deb -x "$deb" "$installed"

# The udev rule it installs is the one the bootloader table writes now.
"$build/hidcontrol/hidraw/write_udev_rule" "$scratch/table.rules"
cmp -s "$installed/usr/lib/udev/rules.d/70-control-box.rules" "$scratch/table.rules" ||
  fail "the installed udev rule is not the one the bootloader table writes"

# Each program and library of the .deb has its debug symbols beside the .deb,
# under its build ID.
while IFS= read -r elf; do
  id=$(readelf -n "$elf" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
  symbols=$build/deb/debug/.build-id/${id:0:2}/${id:2}.debug
  readelf -S "$symbols" 2>/dev/null | grep -q '\.debug_info' || fail "no debug symbols for ${elf#"$installed"} (build ID ${id:-none})"
done < <(find "$installed" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)

# The launcher, from the unpacked .deb, on the demo's package.
"$installed/usr/bin/package_update" --describe "$scratch/described.txt" >/dev/null
"$root/demo/make_package.sh" "$installed/usr/bin/package_update" "$build/bin" "$scratch/out" linux >/dev/null
before=$(cd "$installed" && find . -printf '%p %s %T@\n' | sort)
work=$(XDG_DATA_HOME=$scratch/data "$installed/usr/bin/box-update" --prepare "$scratch/out/demo_update.tar.gz")
case $work in "$scratch/data/box_update/demo_update."*) ;; *) fail "launcher copy in $work" ;; esac
cmp -s "$work/box_update" "$installed/usr/lib/box_update/box_update" || fail "the copy does not run the installed box_update"
[ -f "$work/_tmp_/_load_2_tmp.bat" ] && [ -w "$work/_tmp_" ] || fail "the copy is not a writable package folder"
cmp -s "$work/_tmp_/libHIDcontrol.so" "$build/bin/libHIDcontrol.so" || fail "the package's own HID library was replaced"
(cd "$work" && sha256sum --quiet -c SHA256SUMS) || fail "the copy's SHA256SUMS does not match its files: box_update refuses it"
echo "tampered" >> "$scratch/out/demo_update/_tmp_/D3.txt"
if XDG_DATA_HOME=$scratch/data "$installed/usr/bin/box-update" --prepare "$scratch/out/demo_update" 2>/dev/null; then
  fail "the launcher took a package that fails its check"
fi

# A Linux package without its own HID library: a plain check refuses it (its
# own box_update could not run), the launcher takes it and gives the copy the
# installed library.
bare=$scratch/bare/demo_update
mkdir -p "$scratch/bare"
cp -R "$scratch/out/demo_update" "$bare"
rm "$bare/_tmp_/libHIDcontrol.so"
(cd "$bare" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs sha256sum > SHA256SUMS)
if "$installed/usr/bin/package_update" --check "$bare" >/dev/null; then
  fail "a plain check took a package without its HID library"
fi
noted=$("$installed/usr/bin/package_update" --check --installed-library "$bare") ||
  fail "the check with --installed-library refused a package without its HID library: $noted"
grep -q "the installed HID library goes in" <<<"$noted" || fail "the check does not say the installed library goes in"
work=$(XDG_DATA_HOME=$scratch/data "$installed/usr/bin/box-update" --prepare "$bare") ||
  fail "the launcher refused a package without its HID library"
cmp -s "$work/_tmp_/libHIDcontrol.so" "$installed/usr/lib/box_update/usb/libHIDcontrol.so" ||
  fail "the copy of a package without a HID library did not get the installed one"

# An installation that trusts a maker's key (its file name holds a blank):
# the launcher takes a package that key signed and copies it exactly as
# signed, and refuses an unsigned one before copying anything.
trusting=$scratch/trusting
cp -a "$installed" "$trusting"
mkdir -p "$trusting/usr/share/box_update/keys" "$scratch/keys"
"$installed/usr/bin/package_update" --make-key "$scratch/keys/maker" >/dev/null
cp "$scratch/keys/maker.pub" "$trusting/usr/share/box_update/keys/box maker.pub"
DEMO_SIGNING_KEY=$scratch/keys/maker.key \
  "$root/demo/make_package.sh" "$installed/usr/bin/package_update" "$build/bin" "$scratch/signed" linux >/dev/null
work=$(XDG_DATA_HOME=$scratch/data "$trusting/usr/bin/box-update" --prepare "$scratch/signed/demo_update") ||
  fail "the launcher of a trusting installation refused a package its key signed"
diff -r "$scratch/signed/demo_update" "$work" >/dev/null || fail "the copy of a signed package is not as its maker signed it"
if refusal=$(XDG_DATA_HOME=$scratch/data "$trusting/usr/bin/box-update" --prepare "$scratch/out/demo_update" 2>&1); then
  fail "the launcher of a trusting installation took an unsigned package"
fi
grep -q "is not signed by the box's maker" <<<"$refusal" || fail "the refusal of an unsigned package: $refusal"

after=$(cd "$installed" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "something was written into the installed tree"

[ "$failed" = 0 ] && echo "deb stage passed" || echo "deb stage FAILED" >&2
exit "$failed"
