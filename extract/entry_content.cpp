// SPDX-License-Identifier: MIT
#include "extract/entry_content.h"

#include <algorithm>
#include <cstdlib>

#include "common/crc32.h"
#include "host/host.h"

namespace {

// Grows by at least this much, so that a run of slowly growing entries does
// not regrow for each one.
constexpr size_t GRANULE = 64 * 1024;
// Pages paid for ahead of the decoding, at most. The buffer is sized by what
// the blocks' headers claim, and a few bytes of header can claim gigabytes
// that the first bad byte of payload then disowns: beyond this the pages come
// in as the decoding reaches them, so memory follows what is decoded.
constexpr size_t PREFAULT_MAX = size_t{64} << 20;

// Room for `n` bytes; the old bytes are not kept. False if the memory cannot
// be had.
bool reserve(content_room* room, size_t n) {
    if (n <= room->capacity) return true;
    const size_t capacity = (n + GRANULE - 1) / GRANULE * GRANULE;
    // A fresh block rather than realloc: growing a large block remaps its
    // pages to an address where the huge ones among them have to be split,
    // which cost more than the pages it kept.
    std::free(room->bytes);
    room->bytes = static_cast<uint8_t*>(std::malloc(capacity));
    room->capacity = room->bytes == nullptr ? 0 : capacity;
    if (room->bytes == nullptr) return false;
    advise_huge_pages(room->bytes, capacity);
    prefault_for_writing(room->bytes, std::min(capacity, PREFAULT_MAX));
    return true;
}

entry_result verdict(const decode_result& decoded, const file_entry& header) {
    if (decoded.damaged) return entry_result::damaged;
    if (decoded.count != header.unpacked_length) return entry_result::short_stream;
    return entry_result::ok;
}

// A block handed on, then told to the room's watcher.
struct told_sink {
    const block_sink& sink;
    const content_room& room;
};

void take_and_tell(void* context, const uint8_t* bytes, uint32_t count) {
    const told_sink& t = *static_cast<const told_sink*>(context);
    t.sink.take(t.sink.context, bytes, count);
    t.room.on_decoded(t.room.on_decoded_context, count);
}

void count_block(void* context, const uint8_t* bytes, uint32_t count) {
    uint32_t& crc = *static_cast<uint32_t*>(context);
    crc = crc32_update(crc, bytes, count);
}

} // namespace

content_room start_content_room(bool decodes) {
    content_room room;
    if (decodes) room.state = static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE));
    return room;
}

void release_content_room(content_room* room) {
    std::free(room->bytes);
    std::free(room->state);
    *room = content_room{};
}

entry_result whole_content(content_room* room, const archive_entry& entry, const uint8_t** content,
                           uint32_t* count) {
    *content = nullptr;
    *count = 0;
    if (!entry.data_in_archive) return entry_result::outside;
    const file_entry& header = entry.header;
    if (is_stored(header)) {
        *content = entry.data.data();
        *count = header.unpacked_length;
        return entry_result::ok;
    }
    if (room->state == nullptr) return entry_result::failed;
    // Sized by what the blocks can decode to, not by the declared length alone:
    // a few bytes of stream that claim 4 GiB get a buffer of a few bytes.
    const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(
        header.unpacked_length, stream_decoded_bound(entry.data.data(), header.packed_length)));
    // One spare byte keeps the allocation non-empty for an entry of length 0.
    if (!reserve(room, size_t{capacity} + 1)) return entry_result::failed;
    const decode_result decoded =
        decode_stream(room->state, room->bytes, capacity, entry.data.data(), header.packed_length);
    *content = room->bytes;
    *count = decoded.count;
    return verdict(decoded, header);
}

entry_result streamed_content(content_room* room, const archive_entry& entry,
                              const block_sink& given) {
    told_sink told{given, *room};
    const block_sink sink = room->on_decoded == nullptr ? given : block_sink{take_and_tell, &told};
    if (!entry.data_in_archive) return entry_result::outside;
    const file_entry& header = entry.header;
    if (is_stored(header)) {
        sink.take(sink.context, entry.data.data(), header.unpacked_length);
        return entry_result::ok;
    }
    if (room->state == nullptr) return entry_result::failed;
    const uint8_t* const packed = entry.data.data();
    const stream_extent extent = read_stream_extent(packed, header.packed_length);
    const uint32_t capacity =
        static_cast<uint32_t>(std::min<uint64_t>(header.unpacked_length, extent.decoded_bound));
    const uint32_t size =
        static_cast<uint32_t>(std::min<uint64_t>(capacity, sliding_room(extent.largest_block)));
    if (!reserve(room, size_t{size} + 1)) return entry_result::failed;
    return verdict(decode_sliding(room->state, room->bytes, size, capacity, packed,
                                  header.packed_length, sink),
                   header);
}

entry_result content_crc(content_room* room, const archive_entry& entry, uint32_t* crc) {
    *crc = 0;
    return streamed_content(room, entry, block_sink{count_block, crc});
}

const char* content_reason(entry_result result) {
    switch (result) {
    case entry_result::outside:
        return "data outside the archive";
    case entry_result::damaged:
        return "damaged stream";
    case entry_result::short_stream:
        return "short stream";
    default:
        return "out of memory";
    }
}
