// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// An output_sink's write that reads every byte it is given and keeps none.
bool write_to_memory(void* context, const char* name, const uint8_t* bytes, uint32_t count);
