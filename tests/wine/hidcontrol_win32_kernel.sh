# Our HIDcontrol.dll against an emulated kernel device under Wine: the
# virtual box's bootloader behind a umockdev hidraw node (usb_kernel_box),
# which Wine's HID bus driver (winebus.sys, udev backend) enumerates when
# Wine's services run under umockdev's preload. Both loaders flash an image through
# setupapi, hid.dll and overlapped file I/O, and a device that vanishes in
# the middle of an image ends a loader cleanly. Sourced by
# scripts/test.d/wine.sh; uses its fail, root and WINEPREFIX.
#   hidcontrol_win32_kernel BIN_DIR ARCH SCRATCH KERNEL_BOX
hidcontrol_win32_kernel() {
  local bin=$1 arch=$2 work=$3/win32hid-kernel kernel_box=$4
  if [ ! -x "$kernel_box" ]; then
    stage_note "$arch: our DLL against an emulated kernel device: no usb_kernel_box (umockdev is not installed)"
    return
  fi
  # Wine's processes see the emulated device only when its wineserver starts
  # under the preload, so none may be running. winebus.sys leaves hidraw
  # devices to its udev backend only with SDL switched off (a missing libSDL2
  # is not enough); nothing else in these tests uses SDL.
  timeout 60 wineserver -k 2>/dev/null || true
  timeout 120 wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
    /v 'Enable SDL' /t REG_DWORD /d 0 /f >/dev/null
  timeout 60 wineserver -w 2>/dev/null || true  # lets it save the registry
  mkdir -p "$work"

  local loader case options
  for case in flash_loader flash_loader_basic vanishing; do
    loader=$case options=()
    [ "$case" = vanishing ] && loader=flash_loader_basic options=(--vanish-after 3)
    local run=$work/$case
    mkdir -p "$run/_tmp_"
    cp "$bin/$loader.exe" "$bin/win32hid/HIDcontrol.dll" "$run/_tmp_/"
    head -c 5000 /dev/urandom > "$run/_tmp_/fw.bin"
    # Only Wine's device side needs the preload, and only its 64-bit loader
    # can take it (a 32-bit one, where the kernel runs those, complains on
    # the program's console): the services start under it through wine64,
    # the wineserver stays up meanwhile, and the loader runs without it.
    (cd "$run/_tmp_" && timeout 300 "$kernel_box" "${options[@]}" \
       --expect fw.bin --result "$run/result.txt" --run-ms 240000 -- \
       sh -c "wineserver -p && /usr/lib/wine/wine64 wineboot > boot.txt 2>&1
              env -u LD_PRELOAD wine cmd /c set > environment.txt 2>&1
              env -u LD_PRELOAD wine $loader.exe fw.bin > out.txt 2>&1; echo \$? > status; wineserver -k") \
       > "$run/box.out" 2>&1 || true
    # Would a 32-bit Wine loader meet the preload? Asked on any kernel.
    grep -qi '^LD_PRELOAD=.*umockdev' "$run/_tmp_/environment.txt" &&
      fail "the loader's Wine process inherits umockdev's preload, which a 32-bit Wine loader cannot take ($arch, $case)"
    local status
    status=$(cat "$run/_tmp_/status" 2>/dev/null || echo none)
    [ "$status" = 0 ] && [ ! -s "$run/_tmp_/out.txt" ] ||
      fail "$loader on an emulated device through win32hid/HIDcontrol.dll ($arch, $case): status $status, $(cat "$run/_tmp_/out.txt" "$run/box.out" 2>/dev/null | head -5)"
    if [ "$case" = vanishing ]; then
      ! grep -q 'result=match' "$run/result.txt" 2>/dev/null ||
        fail "the vanishing device took a whole image ($arch)"
      echo "   $case: loader ended with status $status; box: $(cat "$run/result.txt" 2>/dev/null)"
    else
      grep -q 'result=match' "$run/result.txt" 2>/dev/null ||
        fail "$loader through win32hid/HIDcontrol.dll: the image the emulated box took does not match ($arch): $(cat "$run/result.txt" "$run/box.out" 2>/dev/null | head -5)"
      grep -q 'Flash Done !' "$run/_tmp_/HID_Load.tmp" "$run/HID_Load.tmp" 2>/dev/null ||
        fail "$loader through win32hid/HIDcontrol.dll wrote no marker ($arch)"
      echo "   $case: $(cat "$run/result.txt")"
    fi
  done
}
