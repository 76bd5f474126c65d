# The resources of a Windows program: the icon from data/icons (made into a
# .ico at build time by icotool), the version information and the manifest
# (data/windows). tessrin_windows_resources(TARGET DESCRIPTION [CONSOLE])
# compiles them into TARGET; a CONSOLE program shows no controls, so its
# manifest asks for no common controls.
set(TESSRIN_VENDOR "The Tessrin developers")
set(TESSRIN_COPYRIGHT "Copyright (c) 2026 ${TESSRIN_VENDOR}")

# The version as Windows writes it: four numbers.
set(_quad ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND _quad 0)
  else()
    list(APPEND _quad ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN _quad "." TESSRIN_VERSION_QUAD)
list(JOIN _quad "," TESSRIN_VERSION_COMMAS)

find_program(TESSRIN_ICOTOOL icotool REQUIRED)
set(TESSRIN_ICO ${CMAKE_BINARY_DIR}/data/windows/tessrin.ico)
# The small sizes as bitmaps, the large ones as PNG (which Windows reads
# since Vista): a bitmap of 256 pixels alone would weigh 256 kB.
set(_pngs)
set(_args)
foreach(size 16 32 48 64 128 256)
  set(png ${PROJECT_SOURCE_DIR}/data/icons/hicolor/${size}x${size}/apps/tessrin.png)
  list(APPEND _pngs ${png})
  if(size GREATER 48)
    list(APPEND _args -r ${png})
  else()
    list(APPEND _args ${png})
  endif()
endforeach()
add_custom_command(OUTPUT ${TESSRIN_ICO}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/data/windows
  COMMAND ${TESSRIN_ICOTOOL} -c -o ${TESSRIN_ICO} ${_args}
  DEPENDS ${_pngs}
  COMMENT "Making the Windows icon")
add_custom_target(tessrin_windows_icon DEPENDS ${TESSRIN_ICO})

# Common controls 6 (the themed controls of Windows XP and later) keep the
# window's designed layout: tests/app/test_main_form_win32.cpp measures it
# with the same manifest.
set(TESSRIN_COMMON_CONTROLS [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="x86" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>]=])

function(tessrin_windows_resources target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "CONSOLE" "" "")
  set(TESSRIN_DESCRIPTION "${description}")
  set(CPACK_PACKAGE_VENDOR "${TESSRIN_VENDOR}")
  # The names the file's properties show: the program's own file name.
  get_target_property(TESSRIN_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT TESSRIN_INTERNAL_NAME)
    set(TESSRIN_INTERNAL_NAME ${target})
  endif()
  set(TESSRIN_FILE_NAME ${TESSRIN_INTERNAL_NAME}.exe)
  if(TESSRIN_INTERNAL_NAME STREQUAL "Tessrin")
    set(TESSRIN_ASSEMBLY_NAME Tessrin)
  else()
    set(TESSRIN_ASSEMBLY_NAME Tessrin.${TESSRIN_INTERNAL_NAME})
  endif()
  if(arg_CONSOLE)
    set(TESSRIN_CONTROLS_DEPENDENCY "")
  else()
    set(TESSRIN_CONTROLS_DEPENDENCY "${TESSRIN_COMMON_CONTROLS}")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/data/windows/${target})
  set(TESSRIN_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/Tessrin.exe.manifest.in ${TESSRIN_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/windows/tessrin.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${TESSRIN_ICO};${TESSRIN_MANIFEST}")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  add_dependencies(${target} tessrin_windows_icon)
endfunction()

# A program of the Windows download: stripped of debug sections and installed
# at the top of the folder, beside the others and their documents.
function(tessrin_windows_program target)
  target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  install(TARGETS ${target} RUNTIME DESTINATION .)
endfunction()
