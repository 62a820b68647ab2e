// SPDX-License-Identifier: MIT
#include "compress/match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/block_format.h"

namespace {

constexpr uint32_t MAX_HASH_BITS = 17;
constexpr uint32_t MIN_HASH_BITS = 10;
constexpr uint32_t CHAIN_MASK = STREAM_WINDOW_SIZE - 1;
constexpr uint32_t LONG_HASH_BYTES = 4;
// Three-byte matches pay only in the forms with short offsets.
constexpr uint32_t SHORT_MATCH_MAX_OFFSET = 16383;

// Reads four bytes in native byte order through memcpy, so `p` need not be aligned; the caller
// must ensure four bytes exist at `p`.
uint32_t load4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Multiplicative hash of the four bytes at `p`, keeping the top `bits` bits of the 32-bit product,
// so the result indexes a table of 2^bits entries; `bits` stays within 10 to 17 here.
uint32_t long_hash(const uint8_t* p, uint32_t bits) {
    return (load4(p) * 2654435761u) >> (32 - bits);
}

// The same kind of hash over only three bytes, so positions with exactly three bytes left still
// get a bucket.
uint32_t short_hash(const uint8_t* p, uint32_t bits) {
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return (v * 2246822519u) >> (32 - bits);
}

} // namespace

// Compares eight bytes at a time while eight fit under `limit`. On little-endian hosts the lowest
// differing bit of x ^ y finds the first unequal byte: if bytes 0 to 2 agree and byte 3 differs,
// countr_zero lands in 24..31 and /8 gives 3. Other hosts finish byte by byte.
uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return n + uint32_t(std::countr_zero(x ^ y)) / 8;
            break;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

match_finder make_match_finder(const uint8_t* data, uint32_t size, uint32_t chain_depth,
                               uint32_t nice_length) {
    match_finder mf;
    mf.data = data;
    mf.size = size;
    mf.chain_depth = chain_depth;
    mf.nice_length = nice_length;
    // Small inputs get small tables: clearing them is most of the cost there.
    const uint32_t wanted = size < 2 ? 1 : uint32_t(std::bit_width(size - 1));
    mf.hash_bits = std::clamp(wanted, MIN_HASH_BITS, MAX_HASH_BITS);
    mf.head.assign(size_t{1} << mf.hash_bits, 0);
    mf.short_head.assign(size_t{1} << mf.hash_bits, 0);
    // A power of two no smaller than the content, capped at the window, so size() - 1 serves as a
    // mask; empty content still gets one slot.
    mf.chain.assign(
        std::min<size_t>(STREAM_WINDOW_SIZE, std::bit_ceil(std::max<uint32_t>(size, 1))), 0);
    return mf;
}

// Starts at next_insert, so each position is inserted once across calls. Positions with fewer than
// four bytes left are skipped. The chain links each position to the previous head; short_head
// keeps only the newest.
void insert_positions(match_finder& mf, uint32_t end) {
    const uint32_t chain_mask = uint32_t(mf.chain.size()) - 1;
    for (uint32_t p = mf.next_insert; p < end; ++p) {
        if (p + LONG_HASH_BYTES > mf.size) break;
        uint32_t& h = mf.head[long_hash(mf.data + p, mf.hash_bits)];
        mf.chain[p & chain_mask] = h;
        h = p + 1;
        mf.short_head[short_hash(mf.data + p, mf.hash_bits)] = p + 1;
    }
    mf.next_insert = std::max(mf.next_insert, end);
}

uint32_t find_matches(match_finder& mf, uint32_t pos, uint32_t history_begin, uint32_t max_length,
                      match_candidate* out) {
    static_assert(CHAIN_MASK + 1 == STREAM_WINDOW_SIZE);
    // Only positions below `pos` are inserted, so every candidate lies strictly earlier.
    insert_positions(mf, pos);
    uint32_t count = 0;
    if (max_length < MIN_MATCH_LENGTH || pos + MIN_MATCH_LENGTH > mf.size) return 0;
    const uint8_t* const cur = mf.data + pos;
    // The earliest allowed source; the conditional keeps pos - MAX_MATCH_OFFSET from wrapping
    // below zero.
    const uint32_t lowest =
        std::max(history_begin, pos > MAX_MATCH_OFFSET ? pos - MAX_MATCH_OFFSET : 0);
    const uint32_t nice = std::min(mf.nice_length, max_length);
    uint32_t best = MIN_MATCH_LENGTH - 1;

    const uint32_t short_candidate = mf.short_head[short_hash(cur, mf.hash_bits)];
    if (short_candidate != 0) {
        const uint32_t c = short_candidate - 1;
        // Only the newest three-byte hash hit is tried, at offsets short enough for a three-byte
        // match to pay; a hash collision shows up as a short common_length and is dropped.
        if (c >= lowest && pos - c >= MIN_MATCH_OFFSET && pos - c <= SHORT_MATCH_MAX_OFFSET) {
            const uint32_t len = common_length(mf.data + c, cur, max_length);
            if (len > best) {
                out[count++] = {len, pos - c};
                best = len;
            }
        }
    }
    // The chain hash reads four bytes, so it stops when fewer remain.
    if (best >= nice || pos + LONG_HASH_BYTES > mf.size) return count;

    const uint32_t chain_mask = uint32_t(mf.chain.size()) - 1;
    uint32_t next = mf.head[long_hash(cur, mf.hash_bits)];
    // Links run from newer to older positions, so offsets grow along the walk and each recorded
    // length is the nearest found for it.
    for (uint32_t depth = mf.chain_depth; next != 0 && depth != 0; --depth) {
        const uint32_t c = next - 1;
        if (c < lowest) break;
        // Follows the link before any `continue`, so skipped candidates still advance the walk.
        next = mf.chain[c & chain_mask];
        const uint32_t offset = pos - c;
        if (offset < MIN_MATCH_OFFSET) continue;
        const uint8_t* const src = mf.data + c;
        // A candidate can only win if it also matches at the current best length.
        if (best >= max_length || src[best] != cur[best]) continue;
        const uint32_t len = common_length(src, cur, max_length);
        if (len <= best) continue;
        out[count++] = {len, offset};
        best = len;
        // `out` must hold MAX_MATCH_CANDIDATES entries.
        if (best >= nice || count == MAX_MATCH_CANDIDATES) break;
    }
    return count;
}

void insert_quick(match_finder& mf, uint32_t pos) {
    if (pos + LONG_HASH_BYTES <= mf.size) mf.head[long_hash(mf.data + pos, mf.hash_bits)] = pos + 1;
}

uint32_t find_match_quick(match_finder& mf, uint32_t pos, uint32_t history_begin,
                          uint32_t max_length, uint32_t& offset) {
    if (pos + LONG_HASH_BYTES > mf.size || max_length < MIN_MATCH_LENGTH) return 0;
    const uint8_t* const cur = mf.data + pos;
    // The head is replaced by `pos` before the candidate is checked, keeping the newest position
    // even when nothing matches.
    uint32_t& h = mf.head[long_hash(cur, mf.hash_bits)];
    const uint32_t candidate = h;
    h = pos + 1;
    if (candidate == 0) return 0;
    const uint32_t c = candidate - 1;
    const uint32_t lowest =
        std::max(history_begin, pos > MAX_MATCH_OFFSET ? pos - MAX_MATCH_OFFSET : 0);
    // Four equal bytes rule out hash collisions, so a nonzero length is at least four unless
    // max_length is smaller.
    if (c < lowest || pos - c < MIN_MATCH_OFFSET || load4(mf.data + c) != load4(cur)) return 0;
    offset = pos - c;
    return common_length(mf.data + c, cur, max_length);
}
