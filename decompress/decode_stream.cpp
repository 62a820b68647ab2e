// SPDX-License-Identifier: MIT
#include "decompress/decode_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "decompress/decode_block.h"

namespace {

// Decodes the block at `block`, whose header is `header`, to `op` in the
// output [output, output_end), by the window path or the direct path as
// decode_stream chooses, and brings the window's fill up to date. False for a
// damaged block.
inline bool put_block(stream_state* state, const block_header& header, const uint8_t* block,
                      uint8_t* op, uint8_t* output, uint8_t* output_end) {
    uint8_t* const state_end = reinterpret_cast<uint8_t*>(state) + STREAM_STATE_SIZE;
    const uint32_t decoded_size = header.decoded_size;
    const uint8_t* const payload = block + header.header_size;
    const uint8_t* const payload_end = block + header.stored_size;
    const bool window_path = takes_window_path(state->fill, decoded_size);

    // The window path decodes against the window's history; the direct path
    // against everything the stream has put in the output so far.
    uint8_t* const destination = window_path ? state->window + state->fill : op;
    // The fit test keeps a window block inside the window, the caller's
    // capacity test a direct one inside the output.
    assert(window_path ? state->fill + decoded_size <= STREAM_WINDOW_SIZE
                       : decoded_size <= uint64_t(output_end - op));
    if (header.flags & BLOCK_FLAG_COMPRESSED) {
        const decode_result block_result =
            window_path
                ? decode_block(payload, destination, decoded_size, payload_end, state->window,
                               state_end)
                : decode_block(payload, destination, decoded_size, payload_end, output, output_end);
        if (block_result.damaged) return false;
        assert(block_result.count == decoded_size);
    } else {
        if (header.stored_size - header.header_size < decoded_size) return false;
        if (decoded_size != 0) std::memcpy(destination, payload, decoded_size);
    }

    if (window_path) {
        std::memcpy(op, destination, decoded_size); // window path implies decoded_size >= 1
        state->fill += decoded_size;
    } else {
        state->fill = 0;
    }
    return true;
}

} // namespace

decode_result decode_stream(stream_state* state, uint8_t* output, uint32_t output_capacity,
                            const uint8_t* packed, uint32_t packed_length) {
    // Only the fill is reset; the window keeps whatever an earlier stream left
    // there. Nothing reads it: a window-path match reaches no further back
    // than window byte 0, and every byte below the output position has been
    // written by this stream since the fill last became 0. Clearing 128 KiB
    // per stream cost more than decoding a small entry.
    state->fill = 0;
    state->reserved = 0;

    uint8_t* const output_end = output + output_capacity;
    uint32_t cursor = 0;
    uint32_t produced = 0;

    while (cursor < packed_length) {
        const uint8_t* const block = packed + cursor;
        block_header header;
        if (!read_block_header(block, packed_length - cursor, &header) ||
            header.decoded_size > output_capacity - produced ||
            !put_block(state, header, block, output + produced, output, output_end))
            return {produced, true};
        produced += header.decoded_size;
        cursor += header.stored_size;
    }
    return {produced, false};
}

decode_result decode_sliding(stream_state* state, uint8_t* room, uint32_t room_size,
                             uint32_t output_capacity, const uint8_t* packed,
                             uint32_t packed_length, const block_sink& sink) {
    // What decode_stream does block by block, with room standing in for the
    // output: its byte `at` is the output's byte `produced`.
    state->fill = 0;
    state->reserved = 0;

    uint8_t* const room_end = room + room_size;
    uint32_t cursor = 0;
    uint32_t produced = 0;
    uint32_t at = 0;

    while (cursor < packed_length) {
        const uint8_t* const block = packed + cursor;
        block_header header;
        if (!read_block_header(block, packed_length - cursor, &header) ||
            header.decoded_size > output_capacity - produced)
            return {produced, true};
        const uint32_t decoded_size = header.decoded_size;
        if (decoded_size > room_size - at) {
            // The room's size lets this happen only with more than a window
            // before the block; with a window kept, more than the longest
            // match reaches back, a match finds every byte it can name.
            const uint32_t kept = std::min(at, STREAM_WINDOW_SIZE);
            std::memmove(room, room + at - kept, kept);
            at = kept;
        }
        assert(decoded_size <= room_size - at);
        if (!put_block(state, header, block, room + at, room, room_end)) return {produced, true};
        sink.take(sink.context, room + at, decoded_size);
        produced += decoded_size;
        at += decoded_size;
        cursor += header.stored_size;
    }
    return {produced, false};
}
