// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Memory between two inaccessible pages, its last byte flush against the one
// after it, so that a decoder or a walk that strays one byte past the bytes
// placed at its end (or, for bytes that fill it, before their start) faults
// at once instead of reading or writing a neighbour.
//
// A region is made once for the most it will hold and can be reused for
// anything that fits, which is how the fuzz targets keep theirs for the whole
// run: mapping a fresh one for every input would cost more than most inputs
// take to decode. Bytes placed in it go at its tail, and the unused bytes
// below them are poisoned for AddressSanitizer, so an access that strays below
// the bytes is reported as well (the sanitizer poisons whole 8-byte granules,
// so up to 7 bytes right below them may go unreported).
struct guarded_region {
    uint8_t* start = nullptr; // the first of `capacity` bytes
    size_t capacity = 0;
    void* mapping = nullptr; // the guard pages and the bytes between them
    size_t mapping_size = 0;

    explicit guarded_region(size_t capacity);
    ~guarded_region();
    guarded_region(const guarded_region&) = delete;
    guarded_region& operator=(const guarded_region&) = delete;

    uint8_t* end() const { return start + capacity; }
};

// The last `n` bytes of the region (n at most its capacity), the bytes before
// them poisoned.
uint8_t* guarded_tail(const guarded_region& region, size_t n);

// Copies `content` to the region's tail; returns its first byte there.
uint8_t* place_at_tail(const guarded_region& region, std::span<const uint8_t> content);
