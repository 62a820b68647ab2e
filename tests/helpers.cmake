# SPDX-License-Identifier: MIT
# The tests' support library, shared by the tests, the benchmarks and the fuzz
# seed writer, so built whenever any of them is: fuzz builds turn the tests
# off.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
