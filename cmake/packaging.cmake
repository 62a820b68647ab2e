# SPDX-License-Identifier: MIT
# Packages of what `cmake --install` installs: on Linux a Debian package
# (cpack -G DEB in a release build directory), on Windows a zip (cpack -G ZIP
# in the cross build directory).
set(CPACK_PACKAGE_NAME unchunk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the unchunk authors")
set(CPACK_PACKAGE_CONTACT "the unchunk authors <unchunk@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extractor and packer for chunked archives")
set(CPACK_PACKAGE_DESCRIPTION
  "unchunk lists every file entry of a chunked archive and writes each one under\n\
the current directory, decoding compressed entries with its own LZ77 block\n\
decoder. It refuses names that would lead out of the current directory.\n\
unchunk-pack packs a directory tree into such an archive.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME unchunk-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_GENERATOR ZIP)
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
  install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
