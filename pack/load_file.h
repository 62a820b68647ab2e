// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/host.h"
#include "pack/pack_error.h"

// A file's whole content: mapped when it is large, read into memory
// otherwise.
struct file_content {
    std::vector<uint8_t> owned; // when read rather than mapped
    file_view mapped;
    uint64_t size = 0;

    file_content() = default;
    file_content(const file_content&) = delete;
    file_content& operator=(const file_content&) = delete;
    ~file_content() {
        if (mapped.bytes != nullptr) unmap_view(&mapped);
    }

    std::span<const uint8_t> bytes() const {
        return mapped.bytes != nullptr ? std::span<const uint8_t>(mapped.bytes, size_t(size))
                                       : std::span<const uint8_t>(owned);
    }
};

// Reads or maps a whole regular file; `error` says why not. `expected_size`
// is the size the listing saw: a small file is read to its end, whatever its
// size now, without asking for it again.
bool load_file(const std::string& path, uint64_t expected_size, file_content* content,
               pack_error* error);
