// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// A buffer that lives for the whole fuzzing run and ends flush against an
// inaccessible page, so a read or write one byte past the bytes placed at its
// end faults at once. Mapping a fresh buffer for every input would cost more
// than most inputs take to decode.
struct guarded_region {
    uint8_t* start;
    size_t capacity;
};

guarded_region make_guarded_region(size_t capacity);

// The last `n` bytes of the region (n at most its capacity). The bytes before
// them are poisoned for AddressSanitizer, so an access that strays below the
// returned address is reported as well (the sanitizer poisons whole 8-byte
// granules, so up to 7 bytes right below it may go unreported).
uint8_t* guarded_tail(const guarded_region& region, size_t n);
