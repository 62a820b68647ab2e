// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "host/host.h"

// Where an archive goes other than a file: each piece with its offset, as a
// library's caller takes it. False stops the writing.
using positional_write = std::function<bool(uint64_t offset, std::span<const uint8_t> bytes)>;

// The archive's data as it is written, small pieces gathered into one buffer.
struct archive_output {
    host_file file;
    positional_write write_to; // when set, it takes the bytes rather than `file`
    uint64_t offset = 0;       // where the next bytes written go
    std::vector<uint8_t> gathered;
};

// An output that writes to `file`, with its buffer ready.
archive_output start_output(host_file file);
// An output that hands its pieces to `write`, with its buffer ready.
archive_output start_output(positional_write write);
// Writes `bytes` after what came before, gathered with the bytes around them
// when they are small; false, with the host's error, when a write fails.
bool append(archive_output* out, std::span<const uint8_t> bytes);
// Writes what is gathered.
bool flush(archive_output* out);
// Writes `bytes` again at `offset`, over bytes written before (flushed).
bool write_over(archive_output* out, uint64_t offset, std::span<const uint8_t> bytes);
