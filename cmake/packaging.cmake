# SPDX-License-Identifier: MIT
# Packages of what `cmake --install` installs: on Linux Debian packages
# (cpack -G DEB in a release build directory), on Windows a zip (cpack -G ZIP
# in the cross build directory) of everything.
set(CPACK_PACKAGE_NAME unchunk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the unchunk authors")
set(CPACK_PACKAGE_CONTACT "the unchunk authors <unchunk@example.org>")
set(unchunk_summary "extractor and packer for chunked archives")
set(CPACK_PACKAGE_DESCRIPTION
  "unchunk lists every file entry of a chunked archive and writes each one under\n\
the current directory, decoding compressed entries with its own LZ77 block\n\
decoder. It refuses names that would lead out of the current directory.\n\
unchunk-pack packs a directory tree into such an archive.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME unchunk-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${unchunk_summary})
  # The files sit at the top of the zip, not inside a folder of its own.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_PACKAGE_FILE_NAME unchunk-${PROJECT_VERSION})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends comes from the binaries' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# One Debian package per install component, split as Debian splits a library:
# the programs, which link the rooms statically and need no libunchunk0; the
# shared library alone, named for its SONAME so that two ABIs can stand side
# by side; and what building against it takes. A component added here (the
# Python binding, say) becomes a package of its own.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs library development)
# Each package's description starts with its own summary line; the project's
# summary is left unset, as CPack would put it before every one.
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME unchunk)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "${unchunk_summary}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libunchunk${UNCHUNK_SOVERSION})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "library for reading, extracting and writing chunked archives\n\
libunchunk reads the file entries of a chunked archive, decodes their\n\
content, extracts them as safely as unchunk does and writes archives as\n\
unchunk-pack does, through a C API.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libunchunk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libunchunk${UNCHUNK_SOVERSION} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "library for chunked archives: development files\n\
The header, the static library, and the files pkg-config and CMake's\n\
find_package(unchunk) find libunchunk with, to build programs that read,\n\
extract and write chunked archives.")
# The shlibs and symbols files tell dpkg-shlibdeps which package a program
# linked to the library depends on: every call at this version, which a
# program built now may need. The trigger has ldconfig run once the package is
# in place; CPack's own maintainer scripts would call it themselves, which
# Debian replaced by the trigger, so cmake/deb_ldconfig_trigger.cmake takes
# them out once the packages are made.
if(NOT WIN32)
  set(library_package libunchunk${UNCHUNK_SOVERSION})
  set(debian_control ${PROJECT_BINARY_DIR}/debian/${library_package})
  file(CONFIGURE OUTPUT ${debian_control}/shlibs
    CONTENT "libunchunk ${UNCHUNK_SOVERSION} ${library_package} (>= ${PROJECT_VERSION})\n")
  set(symbols_text "libunchunk.so.${UNCHUNK_SOVERSION} ${library_package} #MINVER#\n")
  string(APPEND symbols_text "* Build-Depends-Package: libunchunk-dev\n")
  foreach(name IN LISTS UNCHUNK_API_NAMES)
    string(APPEND symbols_text " ${name}@Base ${PROJECT_VERSION}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${debian_control}/symbols CONTENT "${symbols_text}")
  file(CONFIGURE OUTPUT ${debian_control}/triggers CONTENT "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${debian_control}/shlibs ${debian_control}/symbols
    ${debian_control}/triggers)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_ldconfig_trigger.cmake)
endif()

# Debian's copyright file, in the machine-readable form that tools read the
# licence from. Its holders and text come from LICENSE, so the two never
# differ: the text as one paragraph-indented field, a lone " ." for each
# blank line.
if(NOT WIN32)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder_line "${licence}")
  set(copyright_holders ${CMAKE_MATCH_1})
  string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]+\n+" "" licence_text "${licence}")
  string(STRIP "${licence_text}" licence_text)
  if(NOT copyright_holders OR NOT licence_text MATCHES "^Permission is hereby granted")
    message(FATAL_ERROR "LICENSE: no copyright line followed by the licence text")
  endif()
  string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
  string(REPLACE "\n" "\n " licence_text " ${licence_text}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

  # A package whose version is its sources' own carries its changelog as
  # changelog.gz, in Debian's format and compressed as the man pages are.
  # The date is the configure run's, or SOURCE_DATE_EPOCH's where that is set.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian-changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/changelog
    VERBATIM)
  add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
  # Every package carries both in its own documentation directory.
  foreach(component programs library development)
    string(TOUPPER ${component} upper)
    install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
      COMPONENT ${component})
  endforeach()
endif()

include(CPack)
