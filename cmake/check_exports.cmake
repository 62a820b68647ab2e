# SPDX-License-Identifier: MIT
# cmake -DNM=nm -DLIBRARY=libunchunk.so -DEXPECTED=exports.txt -P check_exports.cmake
#
# The shared library's defined dynamic symbols against the calls the header
# declares (EXPECTED, one name a line): a declared call the library lacks
# fails a caller at link time, and anything else exported becomes ABI that
# callers come to rely on.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} -D --defined-only ${LIBRARY} failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(exported)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()
file(STRINGS ${EXPECTED} declared)

set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
set(unintended ${exported})
list(REMOVE_ITEM unintended ${declared})
list(LENGTH exported count)
if(missing OR unintended)
  list(JOIN missing " " missing)
  list(JOIN unintended " " unintended)
  message(FATAL_ERROR "${LIBRARY}:\n"
    "  declared in include/unchunk.h but not exported: ${missing}\n"
    "  exported but not declared: ${unintended}")
endif()
message(STATUS "${LIBRARY} exports the header's ${count} calls and nothing else")
