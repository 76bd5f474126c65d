# The Windows downloads, made from the installed tree (scripts/build.sh
# windows runs this):
#   cd build/windows && cpack
# Tessrin-VERSION-win32.zip: a folder to copy anywhere and run from; the
# settings file then lies beside the program.
# Tessrin-VERSION-win32-setup.exe: an installer (NSIS) into Program Files
# with a Start-menu entry and an uninstaller. The uninstaller removes only
# what the installer put there: the captures and the settings (under
# %APPDATA%\Tessrin, or beside the program) stay.
set(CPACK_PACKAGE_NAME Tessrin)
set(CPACK_PACKAGE_VENDOR "${TESSRIN_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Records everything a serial port receives into a file")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Tessrin-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tessrin)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP NSIS)

# The Start-menu entry; the programs lie at the top of the installed folder.
set(CPACK_PACKAGE_EXECUTABLES Tessrin Tessrin)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALLED_ICON_NAME Tessrin.exe)
set(CPACK_NSIS_DISPLAY_NAME Tessrin)
set(CPACK_NSIS_PACKAGE_NAME Tessrin)
set(CPACK_NSIS_MUI_ICON ${TESSRIN_ICO})
set(CPACK_NSIS_MUI_UNIICON ${TESSRIN_ICO})
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_UNINSTALL_NAME Uninstall)
# CPack takes the installer's own name from the generator's file.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingWindowsGenerator.cmake)

include(CPack)
