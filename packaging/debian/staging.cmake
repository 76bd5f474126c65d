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

# A cross build's dependencies: dpkg-shlibdeps for the target architecture
# against the cross libraries, which belong to Debian's cross packages.
# Their shlibs and symbols files name libc6:arm64 or libgcc-s1-arm64-cross;
# on the board the packages are libc6 and libgcc-s1, the same builds of the
# same sources. A library whose cross package gives no version (libstdc++6)
# gets the version built against as its least, so an older board refuses
# the package instead of failing at the first start.
# A build against a board's own packages unpacked (CPACK_TESSRIN_CROSS_ADMINDIR,
# the database scripts/arm-sysroot.sh made of them) takes the names and
# versions from those packages' own shlibs and symbols files, as a build on
# the board would.
# The Depends set here is what CPack's Debian generator writes: it reads
# its settings after this step, in the same scope.
if(CPACK_TESSRIN_CROSS_ARCH)
  set(arch "${CPACK_TESSRIN_CROSS_ARCH}")
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER "${component}" upper)
    set(root "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
    file(GLOB programs "${root}/bin/*" "${root}/libexec/*/*")
    if(NOT programs)
      continue()
    endif()
    # dpkg-shlibdeps wants to stand in a source tree.
    set(work "${CPACK_TEMPORARY_DIRECTORY}/shlibdeps-${component}")
    file(MAKE_DIRECTORY "${work}/debian")
    file(WRITE "${work}/debian/control" "")
    set(admindir "")
    if(CPACK_TESSRIN_CROSS_ADMINDIR)
      if(NOT EXISTS "${CPACK_TESSRIN_CROSS_ADMINDIR}/status")
        message(FATAL_ERROR "no package database in ${CPACK_TESSRIN_CROSS_ADMINDIR}: run scripts/arm-sysroot.sh ${arch}")
      endif()
      set(admindir "--admindir=${CPACK_TESSRIN_CROSS_ADMINDIR}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch}
                            dpkg-shlibdeps ${admindir} -l${CPACK_TESSRIN_CROSS_LIBDIR} -O ${programs}
                    WORKING_DIRECTORY "${work}"
                    OUTPUT_VARIABLE found ERROR_VARIABLE why RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REMOVE_RECURSE "${work}")
    if(failed OR NOT found MATCHES "^shlibs:Depends=(.+)$")
      message(FATAL_ERROR "dpkg-shlibdeps for ${arch}: ${why}")
    endif()
    string(REPLACE ", " ";" entries "${CMAKE_MATCH_1}")
    set(depends "")
    foreach(entry IN LISTS entries)
      if(NOT entry MATCHES "^([^ :]+)(:${arch})?( \\(.*\\))?$")
        message(FATAL_ERROR "dpkg-shlibdeps for ${arch}: a dependency not understood: ${entry}")
      endif()
      set(version "${CMAKE_MATCH_3}")
      string(REGEX REPLACE "-${arch}-cross$" "" name "${CMAKE_MATCH_1}")
      if(NOT version AND NOT admindir)
        execute_process(COMMAND dpkg-query -W -f=\${Version} ${name}-${arch}-cross
                        OUTPUT_VARIABLE built RESULT_VARIABLE failed ERROR_QUIET)
        if(failed OR NOT built MATCHES "^([0-9][^-]*)-")
          message(FATAL_ERROR "no version of ${name}-${arch}-cross, the library ${name} was built against")
        endif()
        set(version " (>= ${CMAKE_MATCH_1})")
      endif()
      list(APPEND depends "${name}${version}")
    endforeach()
    list(JOIN depends ", " depends)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
  endforeach()
endif()
