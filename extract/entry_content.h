// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/archive_reader.h"
#include "decompress/decode_stream.h"
#include "extract/entry_result.h"

// An entry's content: a stored one is its bytes in the archive; a
// compressed one is decoded into a buffer kept from one entry to the next
// and grown as needed. Fresh memory costs the kernel more per page than
// decoding into it does, so each page is paid for once per run rather than
// once per entry, and all of a growth's pages in one call.
struct content_room {
    stream_state* state = nullptr; // null when the walk decodes nothing
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
    // Told of each block streamed_content hands on, where a line of progress
    // follows the decoding; null when nothing does.
    void (*on_decoded)(void* context, uint32_t count) = nullptr;
    void* on_decoded_context = nullptr;
};

// A room for a walk that decodes (`decodes`), or for one that only lists.
content_room start_content_room(bool decodes);
void release_content_room(content_room* room);

// The whole content, in `room` when compressed: ok, outside, damaged or short
// (or failed for want of memory). `content` and `count` are what there is of
// it: a damaged or short stream's good blocks.
entry_result whole_content(content_room* room, const archive_entry& entry, const uint8_t** content,
                           uint32_t* count);

// whole_content's result for an entry whose content is looked at once and not
// kept: what there is of it goes to `sink`, a block at a time. A compressed
// one is decoded through a room of its largest block and a match's reach
// back, not into a buffer of its length: for a large entry the kernel's
// clearing of that buffer's fresh pages cost more than the CRC, and what is
// read back from memory after the last block costs more than what is taken
// while each block is still in the cache (the CRC; the writes to a pipe).
entry_result streamed_content(content_room* room, const archive_entry& entry,
                              const block_sink& sink);

// The content's CRC-32, taken block by block as they come out; the result
// is streamed_content's.
entry_result content_crc(content_room* room, const archive_entry& entry, uint32_t* crc);

// The reason a message gives for content that fell short: outside, damaged,
// short, or failed for want of memory.
const char* content_reason(entry_result result);
