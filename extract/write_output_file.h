// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// Writes `count` bytes to the file named by `name`, a backslash-separated path
// relative to the current directory, making the missing directories on the way
// from the shallowest down. An existing file is replaced. True only when the
// file was created and every byte written; directories made before a failure
// stay in place.
bool write_output_file(const char* name, const uint8_t* bytes, uint32_t count);
