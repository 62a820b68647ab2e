# SPDX-License-Identifier: MIT
# libunchunk as a caller links it: libunchunk.so.0 (unchunk.dll and its
# import library on Windows), exporting the calls include/unchunk.h declares
# and nothing else, and libunchunk.a, which holds every object those calls
# need, so that a caller links it alone. Both are made of the very objects the
# programs link: each room is compiled once.
set(unchunk_header ${PROJECT_SOURCE_DIR}/include/unchunk.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${unchunk_header})

# The header tells a caller the version it was compiled against; a header
# that names another version than the library's would have callers compare
# against the wrong number, so a difference stops the configuration.
file(STRINGS ${unchunk_header} header_version_lines REGEX "^#define UNCHUNK_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
foreach(line IN LISTS header_version_lines)
  if(line MATCHES "^#define UNCHUNK_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)")
    set(header_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  elseif(line MATCHES "^#define UNCHUNK_VERSION_STRING +\"([^\"]*)\"")
    set(header_STRING ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT "${header_MAJOR}.${header_MINOR}.${header_PATCH}" STREQUAL PROJECT_VERSION
    OR NOT "${header_STRING}" STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/unchunk.h names version ${header_MAJOR}.${header_MINOR}.${header_PATCH}"
    " (UNCHUNK_VERSION_STRING \"${header_STRING}\"), the project ${PROJECT_VERSION}:"
    " set both to the same version")
endif()

# The calls the header declares, one per line that starts with UNCHUNK_API:
# what the shared library exports, and all it exports.
file(STRINGS ${unchunk_header} api_lines REGEX "^UNCHUNK_API ")
set(UNCHUNK_API_NAMES)
foreach(line IN LISTS api_lines)
  if(line MATCHES "^UNCHUNK_API [^(]*[ *]([A-Za-z_][A-Za-z_0-9]*)\\(")
    list(APPEND UNCHUNK_API_NAMES ${CMAKE_MATCH_1})
  elseif(line MATCHES "^UNCHUNK_API ")
    message(FATAL_ERROR "include/unchunk.h: no function name on the line \"${line}\": "
      "keep each UNCHUNK_API declaration's name on its first line")
  endif()
endforeach()
list(SORT UNCHUNK_API_NAMES)
list(JOIN UNCHUNK_API_NAMES "\n" api_names_text)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/lib/exports.txt CONTENT "${api_names_text}\n")
list(JOIN UNCHUNK_API_NAMES ";\n    " api_names_script)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/lib/unchunk.map
  CONTENT "{\n  global:\n    ${api_names_script};\n  local:\n    *;\n};\n")

# The ABI's number, in the SONAME; it moves only when a call or a code
# changes or goes, which the header's contract rules out within it.
set(UNCHUNK_SOVERSION 0)

set(unchunk_rooms unchunk_api unchunk_pack unchunk_extract unchunk_compress unchunk_decompress
  unchunk_host unchunk_cli unchunk_common)
if(WIN32)
  # The header marks the calls dllexport while the DLL is built, and only
  # what is so marked leaves it.
  target_compile_definitions(unchunk_api PRIVATE UNCHUNK_BUILDING_SHARED)
else()
  # The rooms go into the shared library as they are into the programs:
  # position-independent, and with hidden visibility, so that the compiler
  # binds every call between them directly, as it does in an executable,
  # and nothing of them is exported.
  set_target_properties(${unchunk_rooms} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endif()

set(unchunk_include_dirs $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# The API's objects whole, and from the rooms' archives what they call.
add_library(unchunk_shared SHARED $<TARGET_OBJECTS:unchunk_api>)
target_link_libraries(unchunk_shared PRIVATE unchunk_api)
target_include_directories(unchunk_shared INTERFACE ${unchunk_include_dirs})
set_target_properties(unchunk_shared PROPERTIES OUTPUT_NAME unchunk EXPORT_NAME unchunk
  VERSION ${PROJECT_VERSION} SOVERSION ${UNCHUNK_SOVERSION})
if(WIN32)
  # unchunk.dll beside unchunk.exe, with its import library libunchunk.dll.a.
  set_target_properties(unchunk_shared PROPERTIES PREFIX "")
else()
  # A function marked for export by mistake, or a template instance the C++
  # library's headers mark so, would be exported whatever the visibility: the
  # version script keeps to the header's calls.
  target_link_options(unchunk_shared PRIVATE
    LINKER:--version-script=${PROJECT_BINARY_DIR}/lib/unchunk.map)
  # Every reference resolved at link time, the C++ library's included; a
  # sanitizer's runtime, which clang leaves to the executable, is the exception.
  if(NOT UNCHUNK_SANITIZE AND NOT UNCHUNK_FUZZ)
    target_link_options(unchunk_shared PRIVATE LINKER:--no-undefined)
  endif()
  set_target_properties(unchunk_shared PROPERTIES LINK_DEPENDS ${PROJECT_BINARY_DIR}/lib/unchunk.map)

  # Every room's objects in one archive.
  set(room_objects)
  foreach(room IN LISTS unchunk_rooms)
    list(APPEND room_objects $<TARGET_OBJECTS:${room}>)
  endforeach()
  add_library(unchunk_static STATIC ${room_objects})
  target_include_directories(unchunk_static INTERFACE ${unchunk_include_dirs})
  set_target_properties(unchunk_static PROPERTIES OUTPUT_NAME unchunk EXPORT_NAME unchunk_static)
  # A caller in C links with the C compiler, which leaves out the C++ library.
  target_link_libraries(unchunk_static INTERFACE stdc++ m)
endif()

include(cmake/library_install.cmake)
