// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes placed flush against an inaccessible page, so that a decoder that
// strays one byte past their end (or before their start) faults at once
// instead of reading or writing a neighbour.
struct guarded_buffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    void* mapping = nullptr;
    size_t mapping_size = 0;

    enum class flush { end, start };
    guarded_buffer(size_t size, flush side);
    ~guarded_buffer();
    guarded_buffer(const guarded_buffer&) = delete;
    guarded_buffer& operator=(const guarded_buffer&) = delete;

    uint8_t* end() const { return data + size; }
};
