// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// What a decoder hands back: the bytes it produced, and whether it stopped at
// damage. On damage `count` covers only the blocks decoded in full before it.
struct decode_result {
    uint32_t count;
    bool damaged;
};
