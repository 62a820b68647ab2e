// SPDX-License-Identifier: MIT
#include "tests/support/encode_corpus.h"

#include <array>

#include "common/block_format.h"

namespace {

// A 64-bit linear congruential generator. next returns bits 33 to 63, the better-mixed high bits.
// below takes a modulo, so n must be nonzero.
struct rng {
    uint64_t s;
    uint32_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(s >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// The vocabulary for text content. The newline and four-space entries give it line structure, and
// the repeated words make it compressible.
const char* const WORDS[] = {"the",    "window",     "block",  "match",   "literal", "offset",
                             "length", "stream",     "header", "entry",   "return",  "static",
                             "const",  "uint32_t",   "{",      "}",       "(",       ");",
                             "if",     "for",        "\n",     "    ",    "archive", "name",
                             "=",      "0x80000000", "chunk",  "#include"};

} // namespace

std::vector<uint8_t> make_content(content_kind kind, size_t size, uint32_t seed) {
    // The multiplier spreads nearby seeds far apart. The +7 keeps seed 0 from starting the
    // generator at state 0.
    rng r{seed * 0x9E3779B97F4A7C15ull + 7};
    std::vector<uint8_t> out;
    out.reserve(size);
    // Each pass fills one piece up to stop. For any single kind the piece is the whole size, so
    // the loop runs once.
    while (out.size() < size) {
        content_kind k = kind;
        // content_kind(0..3) is text, binary, runs or noise, so a mixed piece is never mixed
        // itself. Noise reaches the default case.
        if (kind == content_kind::mixed) k = content_kind(r.below(4));
        // Pieces run from 1 to 5000 bytes, so a 10000-byte mixed file is a handful of pieces of
        // differing kinds.
        const size_t piece = kind == content_kind::mixed ? 1 + r.below(5000) : size;
        const size_t stop = std::min(size, out.size() + piece);
        switch (k) {
        case content_kind::text:
            while (out.size() < stop) {
                const char* w = WORDS[r.below(std::size(WORDS))];
                // A word may be cut off at stop, so the output is always exactly size bytes.
                for (; *w && out.size() < stop; ++w) out.push_back(uint8_t(*w));
                if (out.size() < stop && r.below(3) == 0) out.push_back(' ');
            }
            break;
        case content_kind::binary: {
            // Records with a counter, a few repeating fields and some noise.
            uint32_t counter = r.next();
            while (out.size() < stop) {
                // A 12-byte record: the low 16 bits of the counter, fixed bytes, one byte from 0
                // to 3 and one random byte. The fixed fields repeat every 12 bytes and give the
                // encoder matches.
                const uint8_t record[12] = {uint8_t(counter),
                                            uint8_t(counter >> 8),
                                            0,
                                            0,
                                            0x7F,
                                            0x45,
                                            uint8_t(r.below(4)),
                                            0,
                                            uint8_t(r.next()),
                                            0xFF,
                                            0,
                                            1};
                for (size_t i = 0; i < sizeof record && out.size() < stop; ++i)
                    out.push_back(record[i]);
                // The counter steps by 1 to 3, so neighbouring records differ only a little.
                counter += 1 + r.below(3);
            }
            break;
        }
        case content_kind::runs: {
            // One random byte fills the whole piece.
            const uint8_t byte = uint8_t(r.next());
            while (out.size() < stop) out.push_back(byte);
            break;
        }
        default:
            while (out.size() < stop) out.push_back(uint8_t(r.next()));
            break;
        }
    }
    return out;
}

std::vector<corpus_file> make_corpus(uint32_t seed) {
    constexpr size_t W = STREAM_WINDOW_SIZE;
    // 11 to 14 bracket the 12 bytes that reference_decoder keeps for the literal tail, 252 to 256
    // bracket a short header's limits, and W-1 to W+1 and the multiples bracket the window.
    constexpr std::array<size_t, 27> SIZES = {
        0,    1,     2,     3,   5,     11,    12,        13,        14,
        31,   32,    62,    100, 252,   253,   255,       256,       1000,
        4096, 65536, W - 1, W,   W + 1, 2 * W, 2 * W + 1, 3 * W + 3, 1200000};
    constexpr content_kind KINDS[] = {content_kind::text, content_kind::binary, content_kind::runs,
                                      content_kind::noise, content_kind::mixed};
    std::vector<corpus_file> corpus;
    for (size_t i = 0; i < SIZES.size(); ++i) {
        // Small sizes get every kind; large ones one each, turning with the seed.
        const bool every_kind = SIZES[i] <= 4096;
        for (size_t k = 0; k < std::size(KINDS); ++k) {
            // Larger sizes take only kind (i + seed) % 5. For example, index 19 (65536) gets mixed
            // under seed 0 and text under seed 1.
            if (!every_kind && k != (i + seed) % std::size(KINDS)) continue;
            corpus.push_back({"kind " + std::to_string(k) + " size " + std::to_string(SIZES[i]),
                              make_content(KINDS[k], SIZES[i], seed * 1000 + uint32_t(i * 5 + k))});
        }
    }
    return corpus;
}
