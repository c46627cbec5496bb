# 32-bit Windows programs (x86), cross-built with mingw-w64; these can load a
# 32-bit HIDcontrol.dll. Its calling convention is the cache variable
# BOX_HIDCONTROL_CALL (stdcall unless set otherwise):
#   cmake -S . -B build/win32 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-i686.cmake
set(CMAKE_SYSTEM_PROCESSOR X86)
set(BOX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw_common.cmake)

# A stdcall export is named "name@bytes" unless the decoration is dropped;
# HIDcontrol.dll exports plain names, and so do the libraries built here.
string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,--kill-at")
