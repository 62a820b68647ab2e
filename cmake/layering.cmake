# SPDX-License-Identifier: MIT
# Layering. The read side and the write side mirror each other and meet only
# in common/, the format's core; what the two programs share around it sits
# in cli/, and the host layer stands beside both programs:
#
#   common <- decompress <- extract -> host      (unchunk)
#   common <- compress   <- pack    -> host      (unchunk-pack)
#                extract, pack -> cli -> common, host
#                          pack -> extract       (--like reads the original)
#
# compress/ and decompress/ never include each other; only tests, fuzz targets
# and benchmarks may use both, and the packer, which repacks an archive like
# its original, reads that original's names and content through the
# extractor's rooms rather than a second copy of them. common/ holds the format's numbers and codec and
# the checksum; cli/ what both programs show their user: the command-line
# option table, the name encodings and a name's conversion, the rule for text
# bound for a terminal. Only host/ includes an OS header, so the codec, the
# decoder and the encoder hold no OS code. The target links follow these
# arrows, and this check fails the configure step when an include crosses one.
set(UNCHUNK_LAYERS common cli decompress extract compress pack host lib)
set(UNCHUNK_LAYER_MAY_USE_common common)
set(UNCHUNK_LAYER_MAY_USE_cli common cli host)
set(UNCHUNK_LAYER_MAY_USE_decompress common decompress)
set(UNCHUNK_LAYER_MAY_USE_extract common cli decompress extract host)
set(UNCHUNK_LAYER_MAY_USE_compress common compress)
set(UNCHUNK_LAYER_MAY_USE_pack common cli compress pack host extract decompress)
set(UNCHUNK_LAYER_MAY_USE_host host)
# The C API, over all of them.
set(UNCHUNK_LAYER_MAY_USE_lib common cli decompress extract compress pack host lib)
# The OS headers, which only host/ may include.
set(UNCHUNK_OS_HEADER "^#include <((windows|unistd|fcntl|io|dirent)\\.h|sys/)")

# Stops the configure step, naming the file and the line that holds `line`.
function(unchunk_layering_error source line why)
  # One list element per line: the characters that CMake's lists read as
  # separators or brackets are blanked first, so that the count holds.
  file(READ ${source} text)
  string(REGEX REPLACE "[][;\\]" " " text "${text}")
  string(REGEX REPLACE "[][;\\]" " " wanted "${line}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FIND lines "${wanted}" index)
  math(EXPR number "${index} + 1")
  message(FATAL_ERROR "${source}:${number}: ${why} (${line})")
endfunction()

foreach(layer ${UNCHUNK_LAYERS})
  file(GLOB_RECURSE layer_sources ${PROJECT_SOURCE_DIR}/${layer}/*.h ${PROJECT_SOURCE_DIR}/${layer}/*.cpp)
  foreach(source ${layer_sources})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    file(STRINGS ${source} includes REGEX "^#include [<\"]")
    foreach(line ${includes})
      if(line MATCHES "^#include \"([a-z_]+)/")
        if(NOT CMAKE_MATCH_1 IN_LIST UNCHUNK_LAYER_MAY_USE_${layer})
          unchunk_layering_error(${source} "${line}" "${layer}/ may not include ${CMAKE_MATCH_1}/")
        endif()
      elseif(NOT layer STREQUAL "host" AND line MATCHES "${UNCHUNK_OS_HEADER}")
        unchunk_layering_error(${source} "${line}" "only host/ may include an OS header")
      endif()
    endforeach()
  endforeach()
endforeach()
