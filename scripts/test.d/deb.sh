#!/usr/bin/env bash
# Linux installation stage of the test command: CPack makes the .deb from the
# normal build, its contents are listed, and the launcher of the desktop entry
# is tried from the unpacked .deb on a package that package_update built: it
# works in a writable copy and writes nothing into the installed tree.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
build=$root/build/normal

cmake --preset normal >/dev/null
cmake --build "$build" -j "$(nproc)" --target box_update flash_loader flash_loader_basic \
  hidcontrol_hidapi hidcontrol_virtual package_update
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/deb/*.deb)
echo "-- $deb"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Package Version Depends

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

listing=$(dpkg-deb -c "$deb")
for wanted in ./usr/bin/box-update ./usr/bin/package_update ./usr/lib/box_update/box_update \
    ./usr/lib/box_update/flash_loader ./usr/lib/box_update/flash_loader_basic \
    ./usr/lib/box_update/usb/libHIDcontrol.so ./usr/lib/udev/rules.d/70-control-box.rules \
    ./usr/share/applications/box-update.desktop ./usr/share/icons/hicolor/scalable/apps/box-update.svg; do
  grep -q " $wanted\$" <<<"$listing" || fail "the .deb lacks $wanted"
done

# The launcher, from the unpacked .deb, on the demo's package.
installed=$scratch/root
dpkg-deb -x "$deb" "$installed"
"$installed/usr/bin/package_update" --describe "$scratch/described.txt" >/dev/null
"$root/demo/make_package.sh" "$installed/usr/bin/package_update" "$build/bin" "$scratch/out" linux >/dev/null
before=$(cd "$installed" && find . -printf '%p %s %T@\n' | sort)
work=$(XDG_DATA_HOME=$scratch/data "$installed/usr/bin/box-update" --prepare "$scratch/out/demo_update.tar.gz")
case $work in "$scratch/data/box_update/demo_update."*) ;; *) fail "launcher copy in $work" ;; esac
cmp -s "$work/box_update" "$installed/usr/lib/box_update/box_update" || fail "the copy does not run the installed box_update"
[ -f "$work/_tmp_/_load_2_tmp.bat" ] && [ -w "$work/_tmp_" ] || fail "the copy is not a writable package folder"
cmp -s "$work/_tmp_/libHIDcontrol.so" "$build/bin/libHIDcontrol.so" || fail "the package's own HID library was replaced"
echo "tampered" >> "$scratch/out/demo_update/_tmp_/D3.txt"
if XDG_DATA_HOME=$scratch/data "$installed/usr/bin/box-update" --prepare "$scratch/out/demo_update" 2>/dev/null; then
  fail "the launcher took a package that fails its check"
fi
after=$(cd "$installed" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "something was written into the installed tree"

[ "$failed" = 0 ] && echo "deb stage passed" || echo "deb stage FAILED" >&2
exit "$failed"
