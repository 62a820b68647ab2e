// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>

// SHA-256: the digest dedupe trusts to tell one content from another. A
// weaker hash can be steered to a chosen value, so that a file written to
// match another's hash would be taken for a copy of it.
struct sha256_digest {
    uint8_t bytes[32];
};

inline bool operator==(const sha256_digest& a, const sha256_digest& b) {
    for (int i = 0; i < 32; ++i)
        if (a.bytes[i] != b.bytes[i]) return false;
    return true;
}

// The ways to compute it: plain C++ for any CPU, and the x86 SHA extensions,
// several times faster where the CPU has them.
enum class sha256_engine { portable, sha_extensions };

bool cpu_runs(sha256_engine engine);
// The digest of `bytes` by `engine`, which the CPU must run.
sha256_digest sha256(std::span<const uint8_t> bytes, sha256_engine engine);
// The digest by the fastest engine this CPU runs.
sha256_digest sha256(std::span<const uint8_t> bytes);
