# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged tree of every
# package, before the packages are made: what debhelper does for a Debian
# package and CMake's install does not.
#   - the copyright file and the gzipped changelog in /usr/share/doc/PACKAGE
#     (the copyright file carries the licence, so LICENSE goes);
#   - man pages gzipped, at the highest level and without a time stamp, so
#     the same sources give the same package;
#   - programs stripped of the compiler's notes (.comment, .note), with the
#     target's own strip.
function(tessrin_gzip from to)
  execute_process(COMMAND gzip -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${from}: ${failed}")
  endif()
  file(CHMOD "${to}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(package "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  if(NOT package OR NOT IS_DIRECTORY "${root}")
    continue()
  endif()

  set(doc "${root}/share/doc/${package}")
  file(MAKE_DIRECTORY "${doc}")
  file(REMOVE "${doc}/LICENSE")
  file(COPY_FILE "${CPACK_TESSRIN_COPYRIGHT}" "${doc}/copyright")
  file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  tessrin_gzip("${CPACK_TESSRIN_CHANGELOG}" "${doc}/changelog.Debian.gz")

  file(GLOB pages "${root}/share/man/man*/*")
  foreach(page IN LISTS pages)
    if(NOT page MATCHES "\\.gz$")
      tessrin_gzip("${page}" "${page}.gz")
      file(REMOVE "${page}")
    endif()
  endforeach()

  file(GLOB programs "${root}/bin/*" "${root}/libexec/*/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND "${CPACK_TESSRIN_STRIP}" --remove-section=.comment --remove-section=.note
                            "${program}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip ${program}: ${failed}")
    endif()
  endforeach()
endforeach()
