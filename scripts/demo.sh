#!/usr/bin/env bash
# The demo: a firmware update of the virtual control box, in box_update's
# window. Installs what is missing, builds, makes the demo's update package
# with package_update (build/demo/package/demo_update: box_update, and _tmp_
# with the loaders, the virtual box's HID library, the update scripts, the
# instructions and sample images), copies it to build/demo/run,
# starts the window and, when you press Enter, the virtual box's bootloader.
# Without a display it runs the same update headless under Xvfb and prints
# the verdict and where the screenshots are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/demo
folder=$build/run
shots=$build/screens
port=47211  # the virtual box's usual port

"$root/scripts/install_deps.sh"

echo "== building"
# The demo plays the maker: it makes its own key pair once (never kept in the
# repository), builds the window to trust the public half and signs its
# package with the private one.
keys=$build/keys
if [ ! -f "$keys/demo-maker.pub" ]; then
  cmake --preset demo >/dev/null
  timeout 1800 cmake --build "$build" -j "$(nproc)" --target package_update
  rm -rf "$keys" && mkdir -p "$keys"
  "$build/bin/package_update" --make-key "$keys/demo-maker"
fi
cmake --preset demo -DBOX_TRUSTED_KEYS="$keys/demo-maker.pub" >/dev/null
timeout 1800 cmake --build "$build" -j "$(nproc)" \
  --target box_update flash_loader flash_loader_basic virtual_box hidcontrol_virtual package_update

echo "== building and checking the update package"
rm -rf "$folder" "$shots"
DEMO_SIGNING_KEY=$keys/demo-maker.key \
  "$root/demo/make_package.sh" "$build/bin/package_update" "$build/bin" "$build/package" linux
# The update runs in a copy, as a user unpacks a package they were sent.
cp -a "$build/package/demo_update" "$folder"

. "$root/demo/window_driver.sh"
DRV_BIN=$build/bin
DRV_SHOTS=$shots
# The demo's own files lie beside the signed package, never in it.
DRV_SIDE=$build
trap 'drv_stop_all; drv_stop_xvfb' EXIT INT TERM

if [ -z "${DISPLAY:-}" ]; then
  echo "== no display: the same update, headless under Xvfb"
  drv_start_xvfb
  status=0
  drv_run_update "$folder" "$port" "F HID Bootloader" 0 box_fw.v108.bin || status=1
  echo "== the window's text after the update:"
  printf '%s\n' "$DRV_TEXT" | sed 's/^/    /'
  verdict=$(printf '%s\n' "$DRV_TEXT" | grep -E 'Y-(ok|\?\?)' | head -n 1 || true)
  echo "verdict: ${verdict:-none}"
  # The window's package status line, which it also writes to its log.
  echo "package status: $(sed -n 's/^box_update: //p' "$build/box_update.log" | tail -n 1)"
  echo "screenshots: $shots (1-instructions, 2-armed, 3-update, 4-verdict)"
  echo "demo folder: $folder"
  case $verdict in
    *"Update successfully completed."*) exit "$status" ;;
    *) exit 1 ;;
  esac
fi

echo "== starting box_update in $folder"
(cd "$folder" && exec timeout 1800 ./box_update) >"$build/box_update.log" 2>&1 &
window_pid=$!
DRV_PIDS="$DRV_PIDS $window_pid"
echo
echo "Read the instructions in the window, choose the version and press DONE."
echo "Then press Enter here: the virtual box enters its bootloader and the update runs."
waited=0
until read -r -t 1; do
  waited=$((waited + 1))
  if ! kill -0 "$window_pid" 2>/dev/null || [ "$waited" -ge 600 ]; then
    echo "the window is gone (or 10 minutes passed); the demo ends"
    exit 0
  fi
done
rm -f "$folder/_tmp_/virtual_box.events"
drv_spawn "$build/virtual_box.log" timeout 1800 "$build/bin/virtual_box" --port "$port" \
  --expect "$folder/_tmp_/box_fw.v108.bin" --events "$folder/_tmp_/virtual_box.events" \
  --result "$build/box_result.txt" --pace-ms 10
echo "The virtual box is in its bootloader. Watch the window; close it to end the demo."
wait "$window_pid" || true
echo "virtual box: $(cat "$build/box_result.txt" 2>/dev/null || echo 'no transfer')"
echo "demo folder: $folder"
