# Our HIDcontrol.dll for real USB on Windows (bin/win32hid/), checked where no
# device is present. Sourced by scripts/test.d/wine.sh; uses its fail, slow,
# limit and wait_for.
#   hidcontrol_win32_exports BIN_DIR ARCH      (no Wine: what the linker made)
#   hidcontrol_win32_runs BIN_DIR ARCH SCRATCH (under Wine)

# Exactly the three plain names; on x86 the functions behind them are stdcall
# (their internal symbols carry the @bytes of that convention).
hidcontrol_win32_exports() {
  local dll=$1/win32hid/HIDcontrol.dll triple=x86_64-w64-mingw32 names
  [ "$2" = win32 ] && triple=i686-w64-mingw32
  [ -f "$dll" ] || { fail "no $dll"; return; }
  names=$("$triple-objdump" -p "$dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
  [ "$names" = "HIDreadDevice HIDscanForDevices HIDwriteDevice " ] ||
    fail "win32hid/HIDcontrol.dll ($2) exports '$names'"
  local convention
  convention=$(sed -n 's/^BOX_HIDCONTROL_CALL:[A-Z]*=//p' "$1/../CMakeCache.txt" 2>/dev/null)
  if [ "$2" = win32 ] && [ "$convention" = __stdcall ]; then
    local symbols
    symbols=$("$triple-nm" "$dll" | grep -o 'HID[a-zA-Z]*Device[a-zA-Z]*@[0-9]*' | sort | tr '\n' ' ')
    [ "$symbols" = "HIDreadDevice@8 HIDscanForDevices@16 HIDwriteDevice@8 " ] ||
      fail "win32hid/HIDcontrol.dll (x86) is not stdcall: '$symbols'"
  fi
}

hidcontrol_win32_runs() {
  local bin=$1 arch=$2 work=$3/win32hid
  mkdir -p "$work"
  local test tests="hidcontrol_tests hidcontrol_win32_dll_tests"
  # Its portable decisions once more with Windows' 16-bit wchar_t, then the
  # DLL. Emulated (slow), the portable ones are left to x64: their wchar_t
  # is the same.
  [ "$slow" = 1 ] || tests=hidcontrol_win32_dll_tests
  for test in $tests; do
    echo "   $test"
    (cd "$bin" && timeout "$(limit 120)" wine "$test.exe" --gtest_brief=1) || fail "$test under Wine ($arch)"
  done

  # Both loaders bind it, scan through all their search passes without a
  # device and end by themselves with exit code 0 and nothing on the console.
  local loader status started runs=()
  for loader in flash_loader flash_loader_basic; do
    mkdir -p "$work/$loader/_tmp_"
    cp "$bin/$loader.exe" "$bin/win32hid/HIDcontrol.dll" "$work/$loader/_tmp_/"
  done
  started=$(date +%s)
  for loader in flash_loader flash_loader_basic; do
    (cd "$work/$loader/_tmp_" && timeout "$(limit 240)" wine "$loader.exe" 5 > out.txt 2>&1
     echo $? > status) &
    runs+=($!)
  done
  wait "${runs[@]}"
  for loader in flash_loader flash_loader_basic; do
    status=$(cat "$work/$loader/_tmp_/status")
    [ "$status" = 0 ] && [ ! -s "$work/$loader/_tmp_/out.txt" ] ||
      fail "$loader with win32hid/HIDcontrol.dll ($arch): status $status, $(cat "$work/$loader/_tmp_/out.txt")"
  done
  echo "   both loaders searched to their limit with win32hid/HIDcontrol.dll in $(( $(date +%s) - started )) s"

  # box_update binds it from _tmp_: it starts and stays up, where a library it
  # cannot bind makes it refuse at once, naming the library.
  local demo=$work/box_update
  "$root/demo/win/lay_out.sh" "$bin" "$demo" usb
  cmp -s "$bin/win32hid/HIDcontrol.dll" "$demo/_tmp_/HIDcontrol.dll" ||
    fail "lay_out.sh usb did not put win32hid/HIDcontrol.dll in _tmp_"
  (cd "$demo" && timeout "$(limit 60)" wine box_update.exe 2> "$demo/err.txt") &
  local running=$! shot=$root/build/wine-shots/box_update_win32hid_$arch.png
  # Up is when its window has drawn its text (a bare screen has a colour or
  # two), or its refusal came.
  window_or_refusal() {
    grep -q 'cannot start' "$demo/err.txt" 2>/dev/null && return 0
    timeout 20 import -window root "$shot" 2>/dev/null || return 1
    [ "$(convert "$shot" -format %k info: 2>/dev/null || echo 0)" -gt 50 ]
  }
  wait_for 60 "box_update's window or its refusal" window_or_refusal ||
    fail "box_update with win32hid/HIDcontrol.dll showed no window ($arch)"
  kill -0 "$running" 2>/dev/null || fail "box_update with win32hid/HIDcontrol.dll ended early ($arch)"
  timeout 30 wineserver -k 2>/dev/null || true
  wait "$running" || true
  ! grep -q 'cannot start' "$demo/err.txt" ||
    fail "box_update did not bind win32hid/HIDcontrol.dll ($arch): $(cat "$demo/err.txt")"
}
