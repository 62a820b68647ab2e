# SPDX-License-Identifier: MIT
# The Python module (python/unchunk) installed where the system's python3
# looks for modules under the prefix: lib/python3/dist-packages on Debian
# (its deb_system scheme), the interpreter's own scheme elsewhere. The module
# is told where the library lies beside it, relative to itself, so that a
# tree installed under any prefix finds its own library first.
# Included by the library's installation once unchunk_shared exists.
if(NOT DEFINED CACHE{UNCHUNK_PYTHON_DIR})
  # Debian's packages are for Debian's own python3, whatever other
  # interpreter comes first on the path.
  if(EXISTS /etc/debian_version AND EXISTS /usr/bin/python3)
    set(python /usr/bin/python3)
  else()
    find_package(Python3 COMPONENTS Interpreter)
    if(NOT Python3_Interpreter_FOUND)
      message(STATUS "python3 not found: the Python module is not installed")
      return()
    endif()
    set(python ${Python3_EXECUTABLE})
  endif()
  execute_process(COMMAND ${python} -c
    "import sysconfig; s = 'deb_system' if 'deb_system' in sysconfig.get_scheme_names() else sysconfig.get_default_scheme(); print(sysconfig.get_path('purelib', s, vars={'base': '', 'platbase': ''}).strip('/'))"
    OUTPUT_VARIABLE python_dir OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(UNCHUNK_PYTHON_DIR ${python_dir} CACHE PATH "Where the Python module is installed, under the prefix")
endif()
file(RELATIVE_PATH module_to_library /${UNCHUNK_PYTHON_DIR}/unchunk /${CMAKE_INSTALL_LIBDIR})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/_installed.py
  CONTENT "# Made by the installation: the library's directory, from this one.\nLIBRARY_DIR = \"${module_to_library}\"\n")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/unchunk DESTINATION ${UNCHUNK_PYTHON_DIR}
  COMPONENT python FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/python/_installed.py DESTINATION ${UNCHUNK_PYTHON_DIR}/unchunk
  COMPONENT python)
