# The hardening Debian builds its own packages with: buffer checks in the C
# library's string and memory calls (they need optimisation), stack guards,
# and relocations resolved at start and made read-only. The sanitizer and
# fuzz builds bring their own instrumentation, which these would only blur.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux" OR BOX_SANITIZE OR BOX_FUZZ)
  return()
endif()
add_compile_options(-fstack-protector-strong -fstack-clash-protection
                    "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  add_compile_options(-fcf-protection)
endif()
add_link_options(-Wl,-z,relro,-z,now)
