# Run by CPack in its staging folder before the .deb is packed. Every ELF
# file is stripped as Debian strips its packages (no symbols but the dynamic
# ones, no .comment notes), and its debug symbols go to
# CPACK_BOX_DEBUG_DIR/.build-id/XX/REST.debug, where gdb finds them by the
# build ID (debug-file-directory) or by the debug link the file now carries.
# CPack's own -dbgsym package is not used: the one CMake 3.25 writes lists
# its files under the build folder's absolute paths in its md5sums.
find_program(BOX_OBJCOPY objcopy REQUIRED)
find_program(BOX_READELF readelf REQUIRED)
file(REMOVE_RECURSE "${CPACK_BOX_DEBUG_DIR}")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # ELF
    continue()
  endif()
  execute_process(COMMAND ${BOX_READELF} -n "${file}" OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
  if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no build ID to find its debug symbols by")
  endif()
  set(debug "${CPACK_BOX_DEBUG_DIR}/.build-id/${CMAKE_MATCH_1}/${CMAKE_MATCH_2}.debug")
  get_filename_component(folder "${debug}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND ${BOX_OBJCOPY} --only-keep-debug --compress-debug-sections "${file}" "${debug}"
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${BOX_OBJCOPY} --strip-unneeded --remove-section=.comment
                          "--add-gnu-debuglink=${debug}" "${file}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
