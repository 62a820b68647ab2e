# SPDX-License-Identifier: MIT
# Run by CPack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package that puts a shared library under /usr/lib a postinst
# and a postrm that call ldconfig; Debian has ldconfig run by the trigger the
# library's package declares instead, and lintian takes the calls for an
# error. The library's package is made again without the two scripts.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  if(NOT name MATCHES "^libunchunk[0-9]+_")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
