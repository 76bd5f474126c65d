# The hardening a Debian package is built with (dpkg-buildflags with
# hardening=+all): checked bounds in the C library's string and memory
# calls, stack protection, position-independent executables and
# relocations made read-only before the program runs. For Linux builds
# that ship; the sanitizer and fuzz builds have their own instrumentation,
# and the fortified calls would hide faults from them.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TESSRIN_SANITIZE STREQUAL "" AND NOT TESSRIN_FUZZ)
  # Fortified calls need the optimiser; a debug build would only warn.
  # Undefined first: some compilers define a level of their own.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_compile_options(-fstack-protector-strong)
  # Both exist only on some targets (-fcf-protection on x86), so a cross
  # build takes what its compiler knows.
  # Tried as an error: clang for ARM takes -fstack-clash-protection with
  # only a warning that it is unused, which breaks a -Werror build.
  set(CMAKE_REQUIRED_FLAGS -Werror)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TESSRIN_HAVE${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      add_compile_options(${flag})
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_FLAGS)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
