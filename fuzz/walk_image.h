// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "extract/extract_archive.h"
#include "tests/support/guarded_region.h"

// Well above the length libFuzzer is run with.
constexpr size_t MAX_IMAGE_LENGTH = 1 << 20;

// Walks the input as an archive image that ends flush against an inaccessible
// page, so a read one byte past the archive faults, handing the entries to
// `sink`. Inputs too long to place are skipped.
inline void walk_guarded_image(const uint8_t* data, size_t size, const output_sink& sink) {
    static const guarded_region image_region(MAX_IMAGE_LENGTH);
    if (size > MAX_IMAGE_LENGTH) return;
    uint8_t* const image = guarded_tail(image_region, size);
    if (size != 0) std::memcpy(image, data, size);
    extract_archive(image, static_cast<uint32_t>(size), sink);
}
