// SPDX-License-Identifier: MIT
#include "pack/sha256.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The extension path needs GCC or Clang builtins (cpuid.h and target attributes) on x86-64;
// elsewhere only the portable code is built.
#define UNCHUNK_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define UNCHUNK_SHA_EXTENSIONS 0
#endif

namespace {

constexpr size_t BLOCK = 64;

// 16-byte alignment is required: sha_extension_blocks reads these with _mm_load_si128, an aligned
// load, at ROUND_CONSTANTS + 4 * g.
alignas(16) constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t INITIAL_STATE[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31, since n = 0 would shift by 32, which is undefined; callers use 2 to 25.
uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Message words are read big-endian, as SHA-256 defines them.
uint32_t load_u32be(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Each block is expanded to 64 schedule words and run through 64 rounds, and the result is added
// back into the state. uint32_t arithmetic wraps mod 2^32, which the algorithm relies on.
void portable_blocks(uint32_t state[8], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += BLOCK) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_u32be(data + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +
                                ((e & f) ^ (~e & g)) + ROUND_CONSTANTS[i] + w[i];
            const uint32_t t2 =
                (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if UNCHUNK_SHA_EXTENSIONS

// The instructions keep the state as two halves, ABEF and CDGH, and take
// four message words at a time; each group of four rounds also advances the
// message schedule for the groups to come.
__attribute__((target("sha,sse4.1"))) void
sha_extension_blocks(uint32_t state[8], const uint8_t* data, size_t blocks) {
    // Used with _mm_shuffle_epi8 to reverse each 32-bit lane's bytes, doing for four words what
    // load_u32be does for one.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; blocks > 0; --blocks, data += BLOCK) {
        // Saved for the add-back after the 64 rounds.
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;
        __m128i m[4];
#pragma GCC unroll 16
        // Each g is four rounds, so 16 groups make 64. m holds four groups' words in rotation, and
        // m[g % 4] is the current one.
        for (int g = 0; g < 16; ++g) {
            if (g < 4)
                m[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
            __m128i words = _mm_add_epi32(m[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                        ROUND_CONSTANTS + 4 * g)));
            // Each rnds2 runs two rounds on the low two words. The shuffle below moves the high
            // two down for the next two rounds.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            // Groups 3 to 14 finish the words of groups 4 to 15, which msg1 began at groups 1 to
            // 12. Groups 0 to 3 use loaded words, so no schedule step is needed outside these
            // bounds.
            if (g >= 3 && g <= 14) {
                __m128i& next = m[(g + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(m[g % 4], m[(g + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, m[g % 4]);
            }
            words = _mm_shuffle_epi32(words, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
            if (g >= 1 && g <= 12) m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }
    // Turns ABEF/CDGH back into the a..h order of `state`.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

#endif

// On other targets any engine falls back to portable. On x86-64 the caller must have checked
// cpu_runs, because the SHA instructions fault on a CPU without them.
void run_blocks(sha256_engine engine, uint32_t state[8], const uint8_t* data, size_t blocks) {
#if UNCHUNK_SHA_EXTENSIONS
    if (engine == sha256_engine::sha_extensions) return sha_extension_blocks(state, data, blocks);
#endif
    (void)engine;
    portable_blocks(state, data, blocks);
}

bool cpu_has_sha_extensions() {
#if UNCHUNK_SHA_EXTENSIONS
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // pshufb and alignr need SSSE3 and blend needs SSE4.1, both reported in leaf 1 ECX; the SHA
    // bit comes from leaf 7 EBX.
    const bool sse41 = (c & bit_SSE4_1) != 0 && (c & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse41 && (b & bit_SHA) != 0;
#else
    return false;
#endif
}

} // namespace

bool cpu_runs(sha256_engine engine) {
    // The CPU is probed once; C++ makes this static's initialization thread-safe.
    static const bool has_sha_extensions = cpu_has_sha_extensions();
    return engine == sha256_engine::portable || has_sha_extensions;
}

sha256_digest sha256(std::span<const uint8_t> bytes, sha256_engine engine) {
    uint32_t state[8];
    std::memcpy(state, INITIAL_STATE, sizeof state);
    // Whole blocks are hashed straight from the input without copying.
    const size_t whole = bytes.size() / BLOCK;
    run_blocks(engine, state, bytes.data(), whole);
    // The rest, a 1 bit, zeros, and the length in bits: one block or two.
    uint8_t tail[2 * BLOCK] = {};
    const size_t rest = bytes.size() - whole * BLOCK;
    if (rest > 0) std::memcpy(tail, bytes.data() + whole * BLOCK, rest);
    // rest is below 64, so the marker always fits.
    tail[rest] = 0x80;
    // The marker and the 8-byte length must fit after the rest. rest 55 needs 64 bytes, so one
    // block; rest 56 needs 65, so two; empty input takes one.
    const size_t tail_size = rest + 1 + 8 <= BLOCK ? BLOCK : 2 * BLOCK;
    const uint64_t bits = uint64_t(bytes.size()) * 8;
    // The bit length goes big-endian into the last 8 bytes.
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = uint8_t(bits >> (8 * i));
    run_blocks(engine, state, tail, tail_size / BLOCK);
    sha256_digest digest;
    // Each state word becomes four digest bytes, high byte first.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j) digest.bytes[4 * i + j] = uint8_t(state[i] >> (24 - 8 * j));
    return digest;
}

sha256_digest sha256(std::span<const uint8_t> bytes) {
    return sha256(bytes, cpu_runs(sha256_engine::sha_extensions) ? sha256_engine::sha_extensions
                                                                 : sha256_engine::portable);
}
