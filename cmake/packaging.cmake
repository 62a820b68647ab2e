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
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/unchunk")
# Depends comes from the binaries' shared libraries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
