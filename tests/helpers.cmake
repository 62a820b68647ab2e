# SPDX-License-Identifier: MIT
# Archive shapes and the container reader, shared by the tests, the benchmarks
# and the fuzz seed writer, so built whenever any of them is: fuzz builds turn
# the tests off.
add_library(unchunk_test_helpers STATIC
  ${PROJECT_SOURCE_DIR}/tests/archive_reader.cpp
  ${PROJECT_SOURCE_DIR}/tests/archive_shapes.cpp)
target_include_directories(unchunk_test_helpers PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(unchunk_test_helpers PUBLIC unchunk_common)
