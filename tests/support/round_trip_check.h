// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/stream_check.h"

// Checks one packed stream against its content two ways: check_encoded_stream
// (every rule of a well-formed stream, byte for byte) and the decoder itself.
// Returns an empty string when both agree with the content, else what failed.
std::string check_round_trip(std::span<const uint8_t> content, std::span<const uint8_t> packed,
                             stream_counts& counts);
