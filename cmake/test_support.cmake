# SPDX-License-Identifier: MIT
# The tests' support library. The fuzz targets and their seed writer link it
# too, and fuzz builds turn the tests off, so it is built whenever either the
# tests or the fuzz targets are.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
