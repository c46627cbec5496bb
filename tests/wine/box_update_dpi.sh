# Sourced by scripts/test.d/wine.sh: box_update's window at 100, 150 and 200 %
# (Wine takes the scale from LogPixels), and the version resources and icon of
# the built files. Each scale runs on an X screen of its own, large enough for
# the window at 200 %; the shots land in build/wine-shots/.

box_update_dpi() {  # bin folder, arch, scratch folder, shots folder
  local bin=$1 arch=$2 work=$3/dpi shots=$4 dpi display_file xvfb
  mkdir -p "$work"
  display_file=$work/display
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 1800x1300x24 -nolisten tcp -noreset 3> "$display_file" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
  if [ ! -s "$display_file" ]; then
    fail "no X screen for the scaled window"
    kill "$xvfb" 2>/dev/null || true
    return
  fi
  for dpi in 96 144 192; do
    echo "   $dpi dpi"
    # Each process reads the scale when it starts: none may be left from the last one.
    timeout 30 wineserver -k 2>/dev/null || true
    timeout "$(limit 60)" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
      { fail "LogPixels $dpi"; continue; }
    rm -f "$work"/dpi_result.txt "$work"/ready.txt "$work"/shot.txt
    (cd "$work" && DISPLAY=:$(head -n 1 "$display_file") timeout 120 \
       wine explorer /desktop="dpi$dpi,1700x1200" "$bin/box_update_dpi.exe" "$dpi") &
    local run=$!
    for _ in $(seq 900); do [ -s "$work/ready.txt" ] && break; sleep 0.1; done
    sleep 0.5
    DISPLAY=:$(head -n 1 "$display_file") timeout 20 import -window root \
      "$shots/box_update_${dpi}dpi_$arch.png" 2>/dev/null || true
    touch "$work/shot.txt"
    wait "$run" || true
    cat "$work/dpi_result.txt" 2>/dev/null || true
    grep -q '^DPI OK' "$work/dpi_result.txt" 2>/dev/null || fail "box_update's window at $dpi dpi ($arch)"
  done
  timeout 30 wineserver -k 2>/dev/null || true
  timeout "$(limit 60)" wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}

# The files a user meets, read back on Windows' own terms: version resources,
# and box_update's icon and DPI-aware manifest. The x64 reader reads the x86
# files too, so they are checked where x86 programs do not run.
box_update_resources() {  # x64 bin folder, arches...
  local reader=$1/resource_check.exe version arch files=()
  shift
  version=$(sed -n 's/^project(box_update_suite VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  for arch in "$@"; do
    local b=$root/build/$arch/bin
    files+=("Z:$b/flash_loader.exe" "Z:$b/flash_loader_basic.exe" "Z:$b/HIDcontrol.dll"
            "Z:$b/win32hid/HIDcontrol.dll" --window "Z:$b/box_update.exe")
  done
  timeout "$(limit 120)" wine "$reader" "$version" "${files[@]}" || fail "version resources and icon"
}
