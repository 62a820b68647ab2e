# SPDX-License-Identifier: MIT
# The hardening Debian builds its packages with (dpkg-buildflags, as its
# newer releases set it on amd64), for the Linux builds: both programs read
# archives from anyone, so an overflow that slipped past the checks should
# stop the program rather than run what the archive holds.
#
# Left out of the Windows build: MinGW-w64's fortified functions and stack
# protector live in libssp, a library beyond Win32 and the C++ one. Left out
# of the sanitizer and fuzz builds too: AddressSanitizer checks every access
# itself, and with fortified calls it is known to miss faults or report false
# ones.
if(WIN32 OR UNCHUNK_SANITIZE OR UNCHUNK_FUZZ)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Each flag only where this compiler and target take it: -fcf-protection is
# x86's alone, and an older compiler lacks -fstack-clash-protection.
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "UNCHUNK_CXX_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  endif()
endforeach()

# The fortified C library calls check their sizes only where the optimiser
# knows them, and glibc warns (an error under UNCHUNK_WERROR) without
# optimisation, so not in a Debug build. A compiler that fortifies by itself,
# at another level, would warn at a second definition: this level wins.
add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)

# Position-independent executables, whatever the compiler's default, so the
# loader places them at a random address. The static libraries go into the
# executables, so they take -fPIE as well; a shared library, and the rooms
# that go into libunchunk.so too (POSITION_INDEPENDENT_CODE), keep CMake's -fPIC.
add_compile_options("$<$<NOT:$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<BOOL:$<TARGET_PROPERTY:POSITION_INDEPENDENT_CODE>>>>:-fPIE>")
add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)

# Every relocation resolved at start and the tables they fill made read-only
# after it, so no function pointer of them can be overwritten later.
check_linker_flag(CXX "LINKER:-z,relro,-z,now" UNCHUNK_LINKER_HAS_BIND_NOW)
if(UNCHUNK_LINKER_HAS_BIND_NOW)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
