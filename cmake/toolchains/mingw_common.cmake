# Shared part of the mingw-w64 cross builds. Included by the per-target
# toolchain files once they have set BOX_MINGW_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)

# The posix thread model gives std::thread and std::mutex on this GCC.
set(CMAKE_C_COMPILER ${BOX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BOX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BOX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BOX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in, so that the programs and DLLs run on a bare Windows
# (or Wine) without the compiler's runtime DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The test programs cannot run on the build machine; they are listed when the
# tests run (under Wine), not after each link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
find_program(BOX_WINE_PROGRAM NAMES wine)
if(BOX_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BOX_WINE_PROGRAM})
endif()

# GoogleTest for the target, built from the source tree that Debian's
# libgtest-dev ships, and found by the tests' find_package(GTest).
set(CMAKE_PROJECT_box_update_suite_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw_project.cmake)
