// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "extract/output_sink.h"

// An output_sink's write that reads every byte it is given and keeps none.
sink_result write_to_memory(void* context, const char* name, const content_source& content,
                            char* reason, size_t reason_size);
