# SPDX-License-Identifier: MIT
# What a program built against libunchunk installs: the header, the libraries,
# and what finds them (unchunk.pc for pkg-config, unchunk-config.cmake for
# find_package(unchunk)). On Debian they go into two packages, libunchunk0
# (the shared library, component library) and libunchunk-dev (the rest,
# component development); on Windows beside the programs in the zip.
if(WIN32)
  install(TARGETS unchunk_shared RUNTIME DESTINATION . ARCHIVE DESTINATION .)
  install(FILES ${unchunk_header} DESTINATION .)
  return()
endif()

install(TARGETS unchunk_shared EXPORT unchunk-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(TARGETS unchunk_static EXPORT unchunk-targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${unchunk_header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The .pc file finds the prefix from where it lies, so that a tree installed
# elsewhere than the configured prefix (cmake --install --prefix, a package
# unpacked) is found as it is.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/unchunk.pc.in ${PROJECT_BINARY_DIR}/lib/unchunk.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lib/unchunk.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

include(CMakePackageConfigHelpers)
set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/unchunk)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/unchunk-config.cmake.in
  ${PROJECT_BINARY_DIR}/lib/unchunk-config.cmake INSTALL_DESTINATION ${cmake_package_dir})
# Calls are only added within a major version: any 1.x library serves a
# caller that asked for an older 1.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lib/unchunk-config-version.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lib/unchunk-config.cmake
  ${PROJECT_BINARY_DIR}/lib/unchunk-config-version.cmake
  DESTINATION ${cmake_package_dir} COMPONENT development)
install(EXPORT unchunk-targets NAMESPACE unchunk:: DESTINATION ${cmake_package_dir}
  COMPONENT development)
