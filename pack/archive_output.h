// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/host.h"

// The archive's data as it is written, small pieces gathered into one buffer.
struct archive_output {
    host_file file;
    std::vector<uint8_t> gathered;
};

// An output that writes to `file`, with its buffer ready.
archive_output start_output(host_file file);
// Writes `bytes` after what came before, gathered with the bytes around them
// when they are small; false, with the host's error, when a write fails.
bool append(archive_output* out, std::span<const uint8_t> bytes);
// Writes what is gathered.
bool flush(archive_output* out);
