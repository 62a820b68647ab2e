// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "decompress/decode_result.h"

// Decodes one compressed block payload into exactly `size` bytes at
// `destination`, copying back-references from the bytes before it.
//
// Bounds: reads only [payload, payload_end), [history, destination + size) and
// bytes past the block that it has itself just stored; writes only
// [destination, room_end), which must hold the block. Look-ahead bytes at or
// past payload_end are taken as 0. A payload that would need anything outside
// these ranges, or whose matches are malformed, is reported damaged; the bytes
// already written to the destination are then not content.
//
// On success the result is {size, false}.
decode_result decode_block(const uint8_t* payload, uint8_t* destination, uint32_t size,
                           const uint8_t* payload_end, const uint8_t* history, uint8_t* room_end);

// The renderings of decode_block's hot loop, which give the same results by
// different instructions. The fastest one this CPU runs is in use from the
// program's start; the others stay selectable so that tests can hold each one
// against the same expectations.
enum class decode_variant {
    portable, // any CPU
    ssse3,    // x86-64 with SSSE3, built by GCC or clang
};
constexpr decode_variant DECODE_VARIANTS[] = {decode_variant::portable, decode_variant::ssse3};

// Makes `variant` the one decode_block uses from now on, in every thread.
// False, and no change, when this build or this CPU lacks it.
bool use_decode_variant(decode_variant variant);
decode_variant current_decode_variant();
