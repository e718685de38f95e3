# The Linux program is built the way Debian builds its own packages: with the flags dpkg-buildflags
# gives, hardening at its fullest (stack protector, fortified libc calls, read-only relocations
# bound at start-up, and whatever else the release adds, such as stack clash and control-flow
# protection). Optimisation and debug information stay the build type's, so -O and -g are left
# out. Only optimised builds take them: fortified calls need the optimiser, and the sanitizer
# and fuzzing builds bring their own instrumentation.
set(debian_flags_default OFF)
if(NOT WIN32 AND NOT ONDRAVELT_SANITIZE AND NOT ONDRAVELT_FUZZ AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    set(debian_flags_default ON)
  endif()
endif()
option(ONDRAVELT_DEBIAN_BUILDFLAGS "Build with Debian's dpkg-buildflags (hardening=+all)" ${debian_flags_default})

if(ONDRAVELT_DEBIAN_BUILDFLAGS)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # Run in the source folder: its path in the debug information then reads as ".".
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g[0-9]?)$")
    set(debian_${kind} ${flags})
  endforeach()
  add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS})
  add_link_options(${debian_LDFLAGS})
  message(STATUS "Debian build flags: ${debian_CPPFLAGS} ${debian_CXXFLAGS}; linker: ${debian_LDFLAGS}")
endif()
