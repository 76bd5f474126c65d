# The Debian packages, made from the installed tree:
#   cmake --build build/release && cd build/release && cpack -G DEB
# Two packages from the one build, one per install component:
#   tessrin-record  (component record) the command-line programs, their man
#                   pages and the service template; it needs no Qt, so a
#                   headless machine installs it alone;
#   tessrin         (component window) the window, tessrin-ports, the menu
#                   entry, the icon and the metainfo.
# Whatever is installed without naming a component is `record` (see the
# top CMakeLists.txt). Their dependencies are those of the installed
# programs, found by dpkg-shlibdeps (for a cross build, against the
# target's libraries and named as on the target). The staging step
# (packaging/debian/staging.cmake) then does what debhelper would: man
# pages and the changelog compressed, the copyright file in place,
# binaries stripped of what a package does not need.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(CPACK_PACKAGE_NAME tessrin)
set(CPACK_PACKAGE_VENDOR "The Tessrin developers")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)

set(TESSRIN_PACKAGE_MAINTAINER "The Tessrin developers <maintainers@tessrin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSRIN_PACKAGE_MAINTAINER}")

# The package's version and revision are the top entry of the changelog,
# whose upstream part must be the project's.
set(TESSRIN_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
file(STRINGS ${TESSRIN_DEBIAN_DIR}/changelog TESSRIN_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TESSRIN_CHANGELOG_TOP MATCHES "^tessrin \\(([^-)]+)-([^)]+)\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: its first line names no version: ${TESSRIN_CHANGELOG_TOP}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog is for version ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

# The architecture of the programs, not of the machine that builds them:
# a cross build's packages are for its target. A compiler given a target
# (clang --target) answers -dumpmachine with the machine's own.
if(CMAKE_CXX_COMPILER_TARGET)
  set(TESSRIN_TARGET_TRIPLE ${CMAKE_CXX_COMPILER_TARGET})
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE TESSRIN_TARGET_TRIPLE OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
find_program(TESSRIN_DPKG_ARCHITECTURE dpkg-architecture)
set(TESSRIN_DEBIAN_ARCH "")
if(TESSRIN_DPKG_ARCHITECTURE AND TESSRIN_TARGET_TRIPLE)
  execute_process(COMMAND ${TESSRIN_DPKG_ARCHITECTURE} -t${TESSRIN_TARGET_TRIPLE} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE TESSRIN_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT TESSRIN_DEBIAN_ARCH)
  # Without dpkg: Debian's names for the usual processors.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(TESSRIN_DEBIAN_ARCH amd64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(TESSRIN_DEBIAN_ARCH arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(TESSRIN_DEBIAN_ARCH armhf)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
    set(TESSRIN_DEBIAN_ARCH i386)
  else()
    message(FATAL_ERROR "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}: install dpkg-dev")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TESSRIN_DEBIAN_ARCH})

set(CPACK_DEB_COMPONENT_INSTALL ON)
# A build without the window (no Qt) makes the recorder's package alone.
set(CPACK_COMPONENTS_ALL record)
if(TARGET tessrin)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE tessrin)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# A cross build links against Debian's cross packages (libc6-arm64-cross...),
# whose names a board does not have: there the staging step runs
# dpkg-shlibdeps itself and names the board's packages (staging.cmake);
# against a board's own packages (TESSRIN_SYSROOT) it asks their database.
if(CMAKE_CROSSCOMPILING AND TESSRIN_CROSS_TRIPLET)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_TESSRIN_CROSS_ARCH ${TESSRIN_DEBIAN_ARCH})
  if(TESSRIN_SYSROOT)
    set(CPACK_TESSRIN_CROSS_LIBDIR ${TESSRIN_SYSROOT}/usr/lib/${TESSRIN_CROSS_TRIPLET})
    # The database of the packages unpacked there, beside it.
    get_filename_component(sysroot_folder ${TESSRIN_SYSROOT} DIRECTORY)
    set(CPACK_TESSRIN_CROSS_ADMINDIR ${sysroot_folder}/dpkg)
  else()
    set(CPACK_TESSRIN_CROSS_LIBDIR /usr/${TESSRIN_CROSS_TRIPLET}/lib)
  endif()
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Release builds carry no debug information; what is left to strip is
# stripped in the staging step.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_RECORD_PACKAGE_NAME tessrin-record)
# The first line is the summary; CPack indents the rest as a control file
# wants.
set(CPACK_DEBIAN_RECORD_DESCRIPTION "record everything a serial port receives into a file, without a display
tessrin-record opens one or more serial ports and writes every byte each
receives into a file, unchanged and in order, with no header and no time
stamps. It can keep an index of when each chunk came, survive an unplugged
adapter, split long recordings by size or time, and run as a system service
(tessrin-record@PORT), from boot on.

It needs no display and no Qt: this package is for servers and small boards
as much as for desktops.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tessrin)
# The file dialog speaks the desktop's language only with Qt's translations.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# Its answer without a display points to the recorder.
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "tessrin-record")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "record everything a serial port receives into a file, in a window
Tessrin records the raw output of an instrument, a controller or a USB
serial adapter. Pick the serial port, the baud rate and a target file and
press Start: every byte the port receives is written to the file unchanged
and in order, with no header and no time stamps, while a small window
counts the bytes.

It remembers the port, the baud rate and the file name, asks before it
overwrites a file or creates a missing folder, and tells when the adapter
is unplugged. The window speaks German.")

# The copyright file in the machine-readable form, its licence text taken
# from LICENSE (each line indented, an empty one written as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE TESSRIN_LICENSE_LINES)
list(FILTER TESSRIN_LICENSE_LINES INCLUDE REGEX "^Copyright ")
list(GET TESSRIN_LICENSE_LINES 0 TESSRIN_COPYRIGHT)
string(REGEX REPLACE "^Copyright (\\([cC]\\) )?" "" TESSRIN_COPYRIGHT "${TESSRIN_COPYRIGHT}")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TESSRIN_LICENSE_TEXT)
string(STRIP "${TESSRIN_LICENSE_TEXT}" TESSRIN_LICENSE_TEXT)
string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" TESSRIN_LICENSE_TEXT "${TESSRIN_LICENSE_TEXT}")
string(REGEX REPLACE "\n" "\n " TESSRIN_LICENSE_TEXT " ${TESSRIN_LICENSE_TEXT}")
configure_file(${TESSRIN_DEBIAN_DIR}/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)

# Read by the staging step when cpack runs.
set(CPACK_TESSRIN_COPYRIGHT ${CMAKE_BINARY_DIR}/packaging/copyright)
set(CPACK_TESSRIN_CHANGELOG ${TESSRIN_DEBIAN_DIR}/changelog)
set(CPACK_TESSRIN_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${TESSRIN_DEBIAN_DIR}/staging.cmake)

include(CPack)
