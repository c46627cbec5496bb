# Read right after project() in the mingw cross builds (CMAKE_PROJECT_INCLUDE).

# On 32-bit x86 a library's calling convention is part of its binary contract;
# HIDcontrol.dll is taken to use stdcall unless the build says otherwise. On
# x64 there is one convention and the setting has no meaning.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(BOX_HIDCONTROL_CALL "__stdcall" CACHE STRING
      "Calling convention of HIDcontrol.dll's functions on 32-bit x86: __stdcall or __cdecl")
  set_property(CACHE BOX_HIDCONTROL_CALL PROPERTY STRINGS __stdcall __cdecl)
  add_compile_definitions(HIDCONTROL_CALL=${BOX_HIDCONTROL_CALL})
endif()

# GoogleTest for the target, built from Debian's source tree, with the targets
# that find_package(GTest) would give.
set(BOX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree for cross builds")
if(EXISTS ${BOX_GTEST_SOURCE}/CMakeLists.txt AND NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${BOX_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(lib gtest gtest_main gmock gmock_main)
    if(TARGET ${lib} AND NOT TARGET GTest::${lib})
      # Our warning flags are not GoogleTest's business.
      target_compile_options(${lib} PRIVATE -w)
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
  # A config file that only says "found": the targets exist already.
  file(WRITE ${CMAKE_BINARY_DIR}/gtest-config/GTestConfig.cmake "set(GTest_FOUND TRUE)\n")
  set(GTest_DIR ${CMAKE_BINARY_DIR}/gtest-config CACHE PATH "" FORCE)
endif()
