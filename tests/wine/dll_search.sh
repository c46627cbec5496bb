# The programs' folder is no DLL search path. Sourced by scripts/test.d/wine.sh;
# uses its fail.
#   dll_search_imports BIN_DIR ARCH        (no Wine: the built files read back)
#   planted_dll_runs BIN_DIR ARCH SCRATCH  (under Wine)

# The DLLs Windows 10 and 11 list under HKLM\System\CurrentControlSet\Control\
# Session Manager\KnownDLLs: always taken from System32, never from the
# program's folder. ntdll is mapped into every process before any search.
known_dlls=" advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf
 msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32
 ws2_32 "
dll_search_programs=(box_update.exe flash_loader.exe flash_loader_basic.exe)

# Each program imports at load time only KnownDLLs (the others are
# delay-loaded: cmake/delay_load.cmake) and calls SetDefaultDllDirectories.
# GNU ld 2.40 writes no load-configuration directory, so the dependent-load
# flag cannot be set; that it is absent is checked too, so that a toolchain
# which writes one is noticed.
dll_search_imports() {  # bin folder, arch
  local triple=x86_64-w64-mingw32 program dump dll
  [ "$2" = win32 ] && triple=i686-w64-mingw32
  for program in "${dll_search_programs[@]}"; do
    [ -f "$1/$program" ] || { fail "no $1/$program"; continue; }
    dump=$("$triple-objdump" -p "$1/$program")
    for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' <<< "$dump" | tr 'A-Z' 'a-z'); do
      [[ $known_dlls == *" ${dll%.dll} "* ]] ||
        fail "$program ($2) imports $dll at load time, which Windows may take from the program's folder"
    done
    grep -q '[[:space:]]SetDefaultDllDirectories$' <<< "$dump" ||
      fail "$program ($2) does not call SetDefaultDllDirectories"
    grep -qE '^Entry a 0+ 0+ Load Configuration Directory' <<< "$dump" ||
      fail "$program ($2) has a load-configuration directory now: set its DependentLoadFlags"
  done
}

# A DLL that leaves a mark when loaded (tests/wine/planted_dll.cpp) lies
# beside the programs and in _tmp_ under the name of each DLL they once
# imported or load later: the system's comctl32, bcrypt and winmm, and hid,
# which our HIDcontrol.dll imports. Wine is told to prefer such a DLL where it
# finds one, as Windows does (native before builtin), and each program runs:
# both loaders as a script starts them, box_update until its window shows.
# No mark may appear.
planted_dll_runs() {  # bin folder, arch, scratch
  local where=$3/planted name program
  local planted_names=(bcrypt comctl32 winmm hid)
  rm -rf "$where" && mkdir -p "$where/_tmp_"
  # As a package lays them out: the window beside _tmp_, the loaders and
  # the HID library in it.
  cp "$1/box_update.exe" "$where/"
  cp "$1/flash_loader.exe" "$1/flash_loader_basic.exe" "$1/win32hid/HIDcontrol.dll" "$where/_tmp_/"
  for name in "${planted_names[@]}"; do
    cp "$1/planted.dll" "$where/$name.dll"
    cp "$1/planted.dll" "$where/_tmp_/$name.dll"
  done
  local overrides runs=()
  overrides="$WINEDLLOVERRIDES;$(tr ' ' ',' <<< "${planted_names[*]}")=n,b"
  # The loaders search for a box that is not there, long enough to be
  # caught running; what they load, they load at their start.
  for program in flash_loader flash_loader_basic; do
    (cd "$where/_tmp_" && WINEDLLOVERRIDES=$overrides timeout 120 wine "$program.exe" 5 \
       > "$where/$program.out" 2>&1) &
    runs+=($!)
  done
  (cd "$where" && WINEDLLOVERRIDES=$overrides timeout 120 wine box_update.exe > "$where/box_update.out" 2>&1) &
  runs+=($!)
  # The window, or a refusal's message box: either shows once box_update
  # has come through its start.
  for _ in $(seq 300); do
    xdotool search --onlyvisible --name '.' >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 2
  local run
  for run in "${runs[@]}"; do
    kill -0 "$run" 2>/dev/null || fail "a program with planted DLLs beside it ended early ($2): $(cat "$where"/*.out)"
  done
  timeout 30 wineserver -k 2>/dev/null || true
  wait "${runs[@]}" || true
  local marks
  marks=$(cd "$where" && find . -name '*.ran' | sort | tr '\n' ' ')
  [ -z "$marks" ] || fail "a DLL planted in the programs' folder ran ($2): $marks"
}
