# SPDX-License-Identifier: MIT
# The tests' support library. The fuzz targets and their seed writer link it
# too, and fuzz builds turn the tests off, so it is built whenever any of
# tests, fuzz targets or benchmarks are.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
