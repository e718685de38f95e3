# The packages people install: on Windows a zip of Ondravelt.exe, its README and the licence; on
# Linux a Debian package. Run `cpack` in the build folder after building.
set(CPACK_PACKAGE_NAME ondravelt)
set(CPACK_PACKAGE_VENDOR "The Ondravelt developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "level meter with two analog needles on a round dial")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Nothing from a previous package's staging folder may end up in the next one.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  # The zip holds the three files at its top: extracted with Explorer's "Extract all", they land
  # in a folder named after the zip, where the program writes its settings file.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${PROJECT_BINARY_DIR}/packaging/README.txt
                 @ONLY NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt COPYONLY)
  file(READ ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt license)
  string(REPLACE "\n" "\r\n" license "${license}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt "${license}")
  install(TARGETS Ondravelt RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt ${PROJECT_BINARY_DIR}/packaging/LICENSE.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME Ondravelt-${PROJECT_VERSION}-windows-x64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Ondravelt.exe is linked stripped; stripping it again would make the zip's copy differ from
  # the one the tests ran.
  set(CPACK_STRIP_FILES ON)
  # The project takes reports through its issue tracker and has no mail address: the reserved
  # .invalid domain says so. Whoever publishes packages sets their own.
  set(ONDRAVELT_PACKAGE_MAINTAINER "The Ondravelt developers <maintainers@ondravelt.invalid>"
      CACHE STRING "The Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ONDRAVELT_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  if(ONDRAVELT_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ONDRAVELT_HOMEPAGE}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # CPack puts the summary above this as the synopsis line.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ondravelt shows the left and right output level of the default playback\n"
    "device as two analog needles on a small round dial that sits anywhere on\n"
    "the desktop. A needle jumps up at once and sinks back smoothly. A menu on\n"
    "the dial and on the tray icon keeps it on top, hides it and shows its help.\n"
    "It reads levels through the PulseAudio protocol, which PulseAudio and\n"
    "PipeWire both speak.")
  # The dial's captions, the menu and the help are Japanese, and a system with DejaVu alone shows
  # them as empty boxes. The fonts the program names in place of MS Gothic
  # (toolkit/qt/qt_image.cpp), in its order; any one of them has every character it shows, on
  # Debian 12 and 13 alike.
  # libpulse is opened at run time, for the PulseAudio protocol (audio/pulse/pulse_library.h), so
  # dpkg-shlibdeps does not find it in the binary.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "fonts-ipafont-gothic | fonts-noto-cjk | fonts-vlgothic | fonts-takao-gothic, libpulse0")
  # The libraries the program links, as dpkg-shlibdeps finds them in the binary; CPack adds them
  # after these.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
