# Debian's hardening flags (dpkg-buildflags with every hardening feature: fortify,
# stack protector, relro, bindnow) for every optimized build. The programs read
# passwords and run as root; the tests run the code the packages ship, and the
# package build finds the test build's objects in the compiler cache because both
# compile with the same flags. Debug builds (fortify needs optimization) and the
# sanitizer build go without them.
option(MAINT_HARDENING "Build optimized code with Debian's hardening flags (dpkg-buildflags)" ON)
if(MAINT_HARDENING AND NOT MAINT_SANITIZE)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) is needed for the hardening flags; "
                        "install it or configure with -DMAINT_HARDENING=OFF")
  endif()
  # Only the hardening: the build type chooses optimization and debug information,
  # and no file-prefix maps (they name the tree's absolute path, which would keep
  # other clones from sharing the compiler cache; the binaries are stripped).
  set(hardening_env DEB_BUILD_MAINT_OPTIONS=hardening=+all\ reproducible=-fixfilepath,-fixdebugpath
                    DEB_CPPFLAGS_MAINT_STRIP=-Wdate-time DEB_CXXFLAGS_MAINT_STRIP=-g\ -O2)
  set(optimized $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ${hardening_env} ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL LDFLAGS)
      add_link_options("$<${optimized}:${flags}>")
    else()
      add_compile_options("$<${optimized}:${flags}>")
    endif()
    string(JOIN " " MAINT_HARDENING_${kind} ${flags})
  endforeach()
  message(STATUS "Hardening (optimized builds): ${MAINT_HARDENING_CPPFLAGS} ${MAINT_HARDENING_CXXFLAGS} ${MAINT_HARDENING_LDFLAGS}")
endif()
