# Delay-load import libraries for the mingw-w64 builds. A program lies in the
# package folder, which Windows searches first for each DLL the program
# imports at load time that is not a KnownDLL: a planted copy of such a DLL
# would run before the program's first line. Linked through the library made
# here, the DLL is loaded on the first call into it instead, after the program
# has limited the search to System32 (platform/dll_search.h).
#
#   box_delay_load_library(NAME)  ->  target box::delay_NAME
#
# The library lists every function of the toolchain's own import library
# libNAME.a, so any function of the DLL links as it did before.
function(box_delay_load_library name)
  if(TARGET box::delay_${name})
    return()
  endif()
  find_library(BOX_IMPORT_LIB_${name} NAMES ${name} REQUIRED)
  find_program(BOX_DLLTOOL NAMES ${BOX_MINGW_TRIPLE}-dlltool REQUIRED)
  set(import_lib ${BOX_IMPORT_LIB_${name}})
  set(out_dir ${CMAKE_BINARY_DIR}/delay_load)
  set(def ${out_dir}/${name}.def)
  set(delay_lib ${out_dir}/lib${name}_delay.a)
  file(MAKE_DIRECTORY ${out_dir})
  execute_process(COMMAND ${CMAKE_NM} -g ${import_lib} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot list ${import_lib}")
  endif()
  # Each function's import slot: __imp_NAME on x64, __imp__NAME@BYTES on x86.
  string(REGEX MATCHALL "[^\n]* I __imp_[^\n]*" slots "${symbols}")
  set(exports "")
  set(dll "")
  foreach(slot IN LISTS slots)
    string(REGEX REPLACE ".* I __imp_" "" function "${slot}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" function "${function}")
    endif()
    string(APPEND exports "${function}\n")
  endforeach()
  # The DLL's own name as the import library records it.
  execute_process(COMMAND ${BOX_DLLTOOL} --identify ${import_lib} OUTPUT_VARIABLE dll
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR dll STREQUAL "" OR exports STREQUAL "")
    message(FATAL_ERROR "cannot read the DLL's name or functions from ${import_lib}")
  endif()
  file(WRITE ${def} "LIBRARY ${dll}\nEXPORTS\n${exports}")
  # -k: the DLL's functions are named without the x86 @BYTES.
  execute_process(COMMAND ${BOX_DLLTOOL} -k -d ${def} -y ${delay_lib} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dlltool cannot make the delay-load library for ${dll}")
  endif()
  add_library(box::delay_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(box::delay_${name} PROPERTIES IMPORTED_LOCATION ${delay_lib})
endfunction()
