// SPDX-License-Identifier: MIT
#include "common/crc32.h"

#include <array>
#include <cassert>

// The folding loops need GCC's or clang's per-function target and their CPU
// feature test.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define UNCHUNK_CLMUL_CRC 1
#include <immintrin.h>
#else
#define UNCHUNK_CLMUL_CRC 0
#endif

// The wide loop keeps 64-byte vectors in registers, which an optimiser may
// spill to the stack at will. GCC for 64-bit Windows cannot align the stack
// for them, and its aligned stores to a spill slot would fault, so there the
// wide loop is left out.
#if UNCHUNK_CLMUL_CRC && !(defined(_WIN32) && !defined(__clang__))
#define UNCHUNK_WIDE_CRC 1
#else
#define UNCHUNK_WIDE_CRC 0
#endif

namespace {

constexpr uint32_t POLYNOMIAL = 0xEDB88320u;

// --- Table lookups --------------------------------------------------------------

// Eight tables: table k maps a byte to its CRC contribution k bytes further
// on, so eight input bytes cost eight lookups and no shifts between them.
constexpr std::array<std::array<uint32_t, 256>, 8> make_tables() {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ POLYNOMIAL : c >> 1;
        t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
        for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr auto TABLES = make_tables();

// `crc` is the running register, before the final inversion.
uint32_t update_by_table(uint32_t crc, const uint8_t* p, size_t n) {
    while (n >= 8) {
        const uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                   uint32_t(p[3]) << 24);
        crc = TABLES[7][lo & 0xFF] ^ TABLES[6][(lo >> 8) & 0xFF] ^ TABLES[5][(lo >> 16) & 0xFF] ^
              TABLES[4][lo >> 24] ^ TABLES[3][p[4]] ^ TABLES[2][p[5]] ^ TABLES[1][p[6]] ^
              TABLES[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n-- != 0) crc = (crc >> 8) ^ TABLES[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if UNCHUNK_CLMUL_CRC

// --- Folding ------------------------------------------------------------------
//
// The message is a polynomial over GF(2) whose first bit (bit 0 of the first
// byte) is the highest power, and the CRC register is M(x) * x^32 mod P(x).
// Loaded little-endian, bit k of a 16-byte block stands for x^(127-k) of that
// block; bit k of a 64-bit half alone stands for x^(63-k). Carry-less
// multiplication adds exponents on the integer side, so the product of bit i
// of a half by bit j of a constant lands at bit i+j.
//
// A block X = H x^64 + L that has D more bits of message after it counts as
// X x^D, which is H (x^(D+64) mod P) + L (x^D mod P) modulo P: two products
// of at most 95 bits that line up with the block D bits on, where they are
// added to its bytes. Each constant, x^n mod P of degree 31 or less, is kept
// as 33 bits with bit j standing for x^(32-j); multiplied by a half, bit k of
// the product then stands for x^(95-k), but is read in the block's frame as
// x^(127-k): an extra x^32 that the constant leaves out. So the half H takes
// x^(D+32) mod P and L takes x^(D-32) mod P.
//
// The 16 bytes left at the end are brought to 32 bits in three steps, each
// equality modulo P:
//   T = H (x^96 mod P) + L x^32 = X x^32         (96 bits, bit k ~ x^(95-k))
//   U = T1 (x^64 mod P) + T0 = T, T = T1 x^64 + T0 (64 bits, bit k ~ x^(63-k))
//   U mod P by Barrett: q = floor(U1 mu / x^32) with U = U1 x^32 + U0 and
//   mu = floor(x^64 / P), exact for U of degree below 64; the register is
//   then the low 32 coefficients of U + q P.

// x^n mod P with bit j standing for x^(31-j): the register's own order, in
// which multiplying by x is a shift right that folds x^32 back in as P's low
// terms.
constexpr uint32_t x_power_mod_p(uint32_t n) {
    uint32_t r = 0x80000000u; // x^0
    for (uint32_t i = 0; i < n; ++i) r = (r & 1) ? (r >> 1) ^ POLYNOMIAL : r >> 1;
    return r;
}

// As 33 bits with bit j standing for x^(32-j).
constexpr uint64_t fold_constant(uint32_t n) {
    return uint64_t{x_power_mod_p(n)} << 1;
}

// P itself in that 33-bit order: x^32 at bit 0 and its low terms above it.
constexpr uint64_t POLYNOMIAL_33 = uint64_t{POLYNOMIAL} << 1 | 1;

constexpr uint32_t reflect_bits(uint64_t v, int width) {
    uint64_t r = 0;
    for (int i = 0; i < width; ++i) r |= ((v >> i) & 1) << (width - 1 - i);
    return static_cast<uint32_t>(r);
}

// floor(x^64 / P) by long division with x^k at bit k, P being 0x104C11DB7 so
// written; then into the 33-bit order. Its top bit, x^32, lands at bit 0.
constexpr uint64_t barrett_mu() {
    const uint64_t p_low = reflect_bits(POLYNOMIAL, 32); // P without x^32
    uint64_t quotient = uint64_t{1} << 32;               // x^64 / x^32 first
    uint64_t rest = p_low << 32;                         // x^64 - x^32 P
    for (int bit = 63; bit >= 32; --bit) {
        if ((rest >> bit) & 1) {
            quotient |= uint64_t{1} << (bit - 32);
            rest ^= p_low << (bit - 32);
            // P's x^32 term cancels the bit just looked at.
            rest ^= uint64_t{1} << bit;
        }
    }
    return uint64_t{reflect_bits(quotient & 0xFFFFFFFFu, 32)} << 1 | (quotient >> 32);
}
static_assert(reflect_bits(POLYNOMIAL, 32) == 0x04C11DB7u);

constexpr size_t BLOCK = 16;
// Four blocks in flight hide the multiplier's latency; fewer bytes than that
// go to the tables, which then cost less than setting the fold up.
constexpr size_t LANES = 4;
constexpr size_t FOLD_MIN = LANES * BLOCK;

// Computed here, so at compile time: each takes hundreds of steps.
constexpr uint64_t BY_LANES_HIGH = fold_constant(LANES * 128 + 32);
constexpr uint64_t BY_LANES_LOW = fold_constant(LANES * 128 - 32);
constexpr uint64_t BY_ONE_HIGH = fold_constant(128 + 32);
constexpr uint64_t BY_ONE_LOW = fold_constant(128 - 32);
constexpr uint64_t BY_TWO_HIGH = fold_constant(2 * 128 + 32);
constexpr uint64_t BY_TWO_LOW = fold_constant(2 * 128 - 32);
constexpr uint64_t BY_THREE_HIGH = fold_constant(3 * 128 + 32);
constexpr uint64_t BY_THREE_LOW = fold_constant(3 * 128 - 32);
constexpr uint64_t X96 = fold_constant(96);
constexpr uint64_t X64 = fold_constant(64);
constexpr uint64_t MU = barrett_mu();

// The constants' low quadword serves a block's low half, which holds its
// higher powers.
__attribute__((target("pclmul"))) inline __m128i pair(uint64_t for_high_powers,
                                                      uint64_t for_low_powers) {
    return _mm_set_epi64x(static_cast<long long>(for_low_powers),
                          static_cast<long long>(for_high_powers));
}

// x moved on by the distance its constants stand for, and added to `next`.
__attribute__((target("pclmul"))) inline __m128i fold(__m128i x, __m128i constants, __m128i next) {
    const __m128i high_powers = _mm_clmulepi64_si128(x, constants, 0x00);
    const __m128i low_powers = _mm_clmulepi64_si128(x, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high_powers, low_powers), next);
}

__attribute__((target("pclmul"))) inline __m128i load_block(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The register for a message whose last 16 bytes, the rest folded into them,
// are `acc`.
__attribute__((target("pclmul"))) inline uint32_t register_of(__m128i acc) {
    // 128 bits to 96: the low half times x^96 mod P, plus the high half.
    const __m128i t = _mm_xor_si128(
        _mm_clmulepi64_si128(acc, _mm_cvtsi64_si128(static_cast<long long>(X96)), 0x00),
        _mm_srli_si128(acc, 8));
    // 96 bits to 64: the low 32 bits, its highest powers, times x^64 mod P,
    // plus the rest.
    const __m128i t1 = _mm_and_si128(t, _mm_set_epi32(0, 0, 0, -1));
    const __m128i u = _mm_xor_si128(
        _mm_clmulepi64_si128(t1, _mm_cvtsi64_si128(static_cast<long long>(X64)), 0x00),
        _mm_srli_si128(t, 4));
    // 64 bits to 32: Barrett's quotient from the highest powers' 32 bits, then
    // U + q P, whose high 32 bits are the register.
    const __m128i u1 = _mm_and_si128(u, _mm_set_epi32(0, 0, 0, -1));
    const __m128i q =
        _mm_and_si128(_mm_clmulepi64_si128(u1, _mm_cvtsi64_si128(static_cast<long long>(MU)), 0x00),
                      _mm_set_epi32(0, 0, 0, -1));
    const __m128i r = _mm_xor_si128(
        u, _mm_clmulepi64_si128(q, _mm_cvtsi64_si128(static_cast<long long>(POLYNOMIAL_33)), 0x00));
    return static_cast<uint32_t>(static_cast<uint64_t>(_mm_cvtsi128_si64(r)) >> 32);
}

__attribute__((target("pclmul"))) uint32_t update_by_folding(uint32_t crc, const uint8_t* p,
                                                             size_t n) {
    if (n < FOLD_MIN) return update_by_table(crc, p, n);

    // The register so far stands for the 32 bits it adds to the next ones.
    __m128i x[LANES];
    for (size_t i = 0; i < LANES; ++i) x[i] = load_block(p + i * BLOCK);
    x[0] = _mm_xor_si128(x[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += FOLD_MIN;
    n -= FOLD_MIN;

    const __m128i by_lanes = pair(BY_LANES_HIGH, BY_LANES_LOW);
    while (n >= FOLD_MIN) {
        for (size_t i = 0; i < LANES; ++i) x[i] = fold(x[i], by_lanes, load_block(p + i * BLOCK));
        p += FOLD_MIN;
        n -= FOLD_MIN;
    }

    const __m128i by_one = pair(BY_ONE_HIGH, BY_ONE_LOW);
    __m128i acc = x[0];
    for (size_t i = 1; i < LANES; ++i) acc = fold(acc, by_one, x[i]);
    while (n >= BLOCK) {
        acc = fold(acc, by_one, load_block(p));
        p += BLOCK;
        n -= BLOCK;
    }

    return update_by_table(register_of(acc), p, n);
}

#endif // UNCHUNK_CLMUL_CRC

#if UNCHUNK_WIDE_CRC

// --- Folding four blocks to a register ----------------------------------------
//
// The same folds over 64-byte registers: each 128-bit lane is a block of its
// own, and the constants, repeated in every lane, move all four on at once.
// Four registers in flight, 256 bytes a round, hide the multiplier's latency.

#define WIDE_TARGET "avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1"

constexpr size_t WIDE = 64;
constexpr size_t WIDE_REGISTERS = 4;
constexpr size_t WIDE_ROUND = WIDE_REGISTERS * WIDE;
// _mm512_ternarylogic_epi64's truth table for a ^ b ^ c.
constexpr int XOR_OF_THREE = 0x96;

constexpr uint64_t BY_ROUND_HIGH = fold_constant(WIDE_ROUND * 8 + 32);
constexpr uint64_t BY_ROUND_LOW = fold_constant(WIDE_ROUND * 8 - 32);
constexpr uint64_t BY_WIDE_HIGH = fold_constant(WIDE * 8 + 32);
constexpr uint64_t BY_WIDE_LOW = fold_constant(WIDE * 8 - 32);

// Indexes for _mm_shuffle_epi8, for which an index with its top bit set gives
// a zero byte. The 16 from SHIFT_INDEXES + r move a block's first r bytes to
// its end, zeros before them; the 16 from SHIFT_INDEXES + 16 + r move its
// other bytes to its front, and mark the last r places, which they leave
// zero, with the top bit.
constexpr uint8_t SHIFT_INDEXES[48] = {
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// The same pair of constants in each lane. Spelt out rather than broadcast:
// GCC 12 warns that its broadcast reads an undefined vector.
__attribute__((target(WIDE_TARGET), always_inline)) inline __m512i
wide_pair(uint64_t for_high_powers, uint64_t for_low_powers) {
    const long long high = static_cast<long long>(for_high_powers);
    const long long low = static_cast<long long>(for_low_powers);
    return _mm512_set_epi64(low, high, low, high, low, high, low, high);
}

__attribute__((target(WIDE_TARGET), always_inline)) inline __m512i load_wide(const uint8_t* p) {
    return _mm512_loadu_si512(p);
}

__attribute__((target(WIDE_TARGET), always_inline)) inline __m512i
fold_wide(__m512i x, __m512i constants, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, constants, 0x00),
                                     _mm512_clmulepi64_epi128(x, constants, 0x11), next,
                                     XOR_OF_THREE);
}

// A register's four blocks folded into its last one.
__attribute__((target(WIDE_TARGET), always_inline)) inline __m128i fold_lanes(__m512i x) {
    // The last lane moves nowhere: its constants, zero, clear its products,
    // and the mask keeps it as it is.
    const __m512i by_lane = _mm512_set_epi64(
        0, 0, static_cast<long long>(BY_ONE_LOW), static_cast<long long>(BY_ONE_HIGH),
        static_cast<long long>(BY_TWO_LOW), static_cast<long long>(BY_TWO_HIGH),
        static_cast<long long>(BY_THREE_LOW), static_cast<long long>(BY_THREE_HIGH));
    const __m512i moved = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, by_lane, 0x00),
                                                    _mm512_clmulepi64_epi128(x, by_lane, 0x11),
                                                    _mm512_maskz_mov_epi64(0xC0, x), XOR_OF_THREE);
    // Both halves by the masked extraction, which keeps all four quadwords:
    // GCC 12 warns that the plain one, and the cast, read an undefined vector.
    const __m256i halves = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, moved, 0),
                                            _mm512_maskz_extracti64x4_epi64(0xF, moved, 1));
    return _mm_xor_si128(_mm256_castsi256_si128(halves), _mm256_extracti128_si256(halves, 1));
}

// `acc` with the r bytes (1 to 15) that end at `end` after it, as one block:
// acc's first r bytes, the end of a block that precedes the last 16 bytes by
// exactly one block, fold into them. Reads the 16 bytes before `end`, which
// the caller has.
__attribute__((target(WIDE_TARGET), always_inline)) inline __m128i
fold_tail(__m128i acc, const uint8_t* end, size_t r, __m128i by_one) {
    const __m128i to_end = load_block(SHIFT_INDEXES + r);
    const __m128i to_front = load_block(SHIFT_INDEXES + BLOCK + r);
    const __m128i first = _mm_shuffle_epi8(acc, to_end);
    const __m128i last =
        _mm_blendv_epi8(_mm_shuffle_epi8(acc, to_front), load_block(end - BLOCK), to_front);
    return fold(first, by_one, last);
}

__attribute__((target(WIDE_TARGET))) uint32_t update_by_wide_folding(uint32_t crc, const uint8_t* p,
                                                                     size_t n) {
    if (n < BLOCK) return update_by_table(crc, p, n);
    const __m128i by_one = pair(BY_ONE_HIGH, BY_ONE_LOW);
    __m128i acc;
    if (n >= WIDE) {
        // The register so far stands for the 32 bits it adds to the next ones.
        const __m512i first = load_wide(p);
        __m512i x0 =
            _mm512_mask_xor_epi32(first, 1, first, _mm512_set1_epi32(static_cast<int>(crc)));
        const __m512i by_wide = wide_pair(BY_WIDE_HIGH, BY_WIDE_LOW);
        if (n >= WIDE_ROUND) {
            __m512i x1 = load_wide(p + WIDE);
            __m512i x2 = load_wide(p + 2 * WIDE);
            __m512i x3 = load_wide(p + 3 * WIDE);
            p += WIDE_ROUND;
            n -= WIDE_ROUND;
            const __m512i by_round = wide_pair(BY_ROUND_HIGH, BY_ROUND_LOW);
            while (n >= WIDE_ROUND) {
                x0 = fold_wide(x0, by_round, load_wide(p));
                x1 = fold_wide(x1, by_round, load_wide(p + WIDE));
                x2 = fold_wide(x2, by_round, load_wide(p + 2 * WIDE));
                x3 = fold_wide(x3, by_round, load_wide(p + 3 * WIDE));
                p += WIDE_ROUND;
                n -= WIDE_ROUND;
            }
            x0 = fold_wide(fold_wide(fold_wide(x0, by_wide, x1), by_wide, x2), by_wide, x3);
        } else {
            p += WIDE;
            n -= WIDE;
        }
        while (n >= WIDE) {
            x0 = fold_wide(x0, by_wide, load_wide(p));
            p += WIDE;
            n -= WIDE;
        }
        acc = fold_lanes(x0);
    } else {
        acc = _mm_xor_si128(load_block(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
        p += BLOCK;
        n -= BLOCK;
    }
    while (n >= BLOCK) {
        acc = fold(acc, by_one, load_block(p));
        p += BLOCK;
        n -= BLOCK;
    }
    if (n != 0) acc = fold_tail(acc, p + n, n, by_one);
    return register_of(acc);
}

#endif // UNCHUNK_WIDE_CRC

crc32_variant fastest_variant() {
    for (const crc32_variant variant : {crc32_variant::vpclmul512, crc32_variant::clmul})
        if (crc32_variant_runs(variant)) return variant;
    return crc32_variant::table;
}

// Chosen once, before main. A CRC computed from another file's static
// initializer before this one has run finds the value zero: the tables, which
// every CPU runs.
static_assert(crc32_variant{} == crc32_variant::table);
const crc32_variant chosen_variant = fastest_variant();

} // namespace

bool crc32_variant_runs(crc32_variant variant) {
    switch (variant) {
    case crc32_variant::table:
        return true;
    case crc32_variant::clmul:
#if UNCHUNK_CLMUL_CRC
        // Also called from a static initializer, which may run before the one
        // that reads the CPU's features.
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul");
#else
        return false;
#endif
    case crc32_variant::vpclmul512:
#if UNCHUNK_WIDE_CRC
        __builtin_cpu_init();
        return __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
        return false;
#endif
    }
    return false;
}

crc32_variant current_crc32_variant() {
    return chosen_variant;
}

uint32_t crc32_update_with(crc32_variant variant, uint32_t crc, const uint8_t* data, size_t size) {
    assert(crc32_variant_runs(variant));
    crc = ~crc;
#if UNCHUNK_WIDE_CRC
    if (variant == crc32_variant::vpclmul512) return ~update_by_wide_folding(crc, data, size);
#endif
#if UNCHUNK_CLMUL_CRC
    if (variant == crc32_variant::clmul) return ~update_by_folding(crc, data, size);
#else
    (void)variant;
#endif
    return ~update_by_table(crc, data, size);
}

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t size) {
    return crc32_update_with(chosen_variant, crc, data, size);
}

uint32_t crc32_ieee(std::span<const uint8_t> bytes) {
    return crc32_update(0, bytes.data(), bytes.size());
}
