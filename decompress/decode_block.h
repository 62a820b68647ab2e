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
