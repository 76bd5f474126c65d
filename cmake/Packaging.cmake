# The Debian package, made from the installed tree:
#   cmake --build build/release && cd build/release && cpack -G DEB
# Its dependencies are those of the installed programs, found by
# dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME tessrin)
set(CPACK_PACKAGE_VENDOR "The Tessrin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record everything a serial port receives into a file")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(TESSRIN_PACKAGE_MAINTAINER "The Tessrin developers <maintainers@tessrin.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TESSRIN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The file dialog speaks the desktop's language only with Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it and indents it as
# a control file wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tessrin records the raw output of an instrument, a controller or a USB
serial adapter. Pick the serial port, the baud rate and a target file and
press Start: every byte the port receives is written to the file unchanged
and in order, with no header and no time stamps, while a small window
counts the bytes.

It remembers the port, the baud rate and the file name, asks before it
overwrites a file or creates a missing folder, and tells when the adapter
is unplugged. The window speaks German.")

include(CPack)
