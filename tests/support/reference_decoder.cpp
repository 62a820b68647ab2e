// SPDX-License-Identifier: MIT
#include "tests/support/reference_decoder.h"

#include <cstring>

// Every number here is written down from doc/format.md rather than taken from
// common/block_format.h, so that a wrong constant there shows up as a
// disagreement instead of being shared by both decoders.

namespace {

constexpr uint32_t WINDOW_SIZE = 131072;
constexpr uint32_t SENTINEL = 0x80000000u;
constexpr uint32_t RUN_MIN_LEFT = 12;

uint32_t read_le(const uint8_t* p, uint32_t width) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value |= uint32_t{p[i]} << (8 * i);
    return value;
}

// A block being decoded: its payload, where its content goes, and how far
// back its matches may reach.
struct block_decode {
    const uint8_t* payload;
    uint32_t payload_size;
    uint8_t* destination;
    uint32_t size;
    uint32_t history_before; // bytes of history right before destination
};

struct match {
    uint32_t header_size;
    uint32_t length;
    uint32_t offset;
};

// The five forms, by the header's low bits, from the document's table.
match read_match(const uint8_t* p, uint32_t available, bool* cut_short) {
    *cut_short = false;
    if (available < 1) {
        *cut_short = true;
        return {};
    }
    const uint32_t low2 = p[0] & 0x03;
    const uint32_t low7 = p[0] & 0x7F;
    uint32_t size = 0;
    if (low2 == 0)
        size = 1;
    else if (low2 == 1 || low2 == 2)
        size = 2;
    else if (low7 == 0x03)
        size = 4;
    else
        size = 3;
    if (available < size) {
        *cut_short = true;
        return {};
    }
    const uint32_t h = read_le(p, size);
    if (low2 == 0) return {1, 3, (h >> 2) & 0x3F};
    if (low2 == 1) return {2, 3, (h >> 2) & 0x3FFF};
    if (low2 == 2) return {2, ((h >> 2) & 0x0F) + 3, (h >> 6) & 0x3FF};
    if (size == 3) return {3, ((h >> 2) & 0x1F) + 2, (h >> 7) & 0x1FFFF};
    return {4, ((h >> 7) & 0xFF) + 3, (h >> 15) & 0x1FFFF};
}

// The items of one compressed payload; false on damage.
bool decode_compressed(const block_decode& b) {
    uint32_t in = 0;  // next payload byte
    uint32_t out = 0; // next content byte of the block
    uint32_t control = 1;
    for (;;) {
        if (control == 1) {
            if (b.payload_size - in < 4) return false;
            control = read_le(b.payload + in, 4);
            in += 4;
        }
        if ((control & 1) != 0) {
            control >>= 1;
            bool cut_short = false;
            const match m = read_match(b.payload + in, b.payload_size - in, &cut_short);
            if (cut_short) return false;
            in += m.header_size;
            if (m.offset < 3) return false;
            if (m.offset > b.history_before + out) return false;
            if (m.length > b.size - out) return false;
            // The source may start in the history before the block.
            const uint8_t* source = b.destination + out - int64_t{m.offset};
            for (uint32_t i = 0; i < m.length; ++i) b.destination[out++] = *source++;
            continue;
        }
        if (b.size - out < RUN_MIN_LEFT) break;
        // The run: the zero flags from the current one on, at most 4.
        uint32_t run = 0;
        while (run < 4 && ((control >> run) & 1) == 0) ++run;
        if (b.payload_size - in < run) return false;
        for (uint32_t i = 0; i < run; ++i) b.destination[out++] = b.payload[in++];
        control >>= run;
    }
    // The literal tail: every byte left is a literal; control words that come
    // due on the way are skipped unread.
    while (out < b.size) {
        if (control == 1) {
            if (b.payload_size - in < 4) return false;
            in += 4;
            control = SENTINEL;
        }
        if (in == b.payload_size) return false;
        b.destination[out++] = b.payload[in++];
        control >>= 1;
    }
    return true;
}

} // namespace

decode_result reference_decode_stream(stream_state* state, uint8_t* output,
                                      uint32_t output_capacity, const uint8_t* packed,
                                      uint32_t packed_length) {
    std::memset(state, 0, sizeof(stream_state));
    uint32_t produced = 0;
    uint32_t cursor = 0;
    while (cursor < packed_length) {
        const uint8_t* const block = packed + cursor;
        const uint32_t left = packed_length - cursor;
        const uint8_t flags = block[0];
        const bool long_header = (flags & 2) != 0;
        const bool compressed = (flags & 1) != 0;
        const uint32_t header_size = long_header ? 9 : 3;
        if (left < header_size) return {produced, true};
        const uint32_t stored_size = long_header ? read_le(block + 1, 4) : block[1];
        const uint32_t decoded_size = long_header ? read_le(block + 5, 4) : block[2];
        if (stored_size < header_size) return {produced, true};
        if (stored_size > left) return {produced, true};
        if (decoded_size > output_capacity - produced) return {produced, true};

        const uint64_t fill_after = uint64_t{state->fill} + decoded_size;
        const bool window_path = fill_after >= 1 && fill_after <= WINDOW_SIZE;
        block_decode b{block + header_size, stored_size - header_size,
                       window_path ? state->window + state->fill : output + produced, decoded_size,
                       window_path ? state->fill : produced};
        if (compressed) {
            if (!decode_compressed(b)) return {produced, true};
        } else {
            if (b.payload_size < decoded_size) return {produced, true};
            for (uint32_t i = 0; i < decoded_size; ++i) b.destination[i] = b.payload[i];
        }
        if (window_path) {
            for (uint32_t i = 0; i < decoded_size; ++i) output[produced + i] = b.destination[i];
            state->fill += decoded_size;
        } else {
            state->fill = 0;
        }
        produced += decoded_size;
        cursor += stored_size;
    }
    return {produced, false};
}
