// SPDX-License-Identifier: MIT
#include "extract/extract_archive.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/archive_reader.h"
#include "decompress/decode_stream.h"
#include "extract/safe_name.h"
#include "extract/write_output_file.h"
#include "host/host.h"

namespace {

// Writes `value` in decimal ending just before `end`; returns its first digit.
char* put_decimal(char* end, uint32_t value) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return end;
}

// The listing line, byte for byte what printf("crc=%#8.8x len=%u/%u
// name='%s'\n") gives (the '#' flag writes "0x" for a nonzero crc only),
// put together by hand: printf's reading of its format cost more than all the
// rest of the line.
void print_listing_line(const file_entry& entry, const char* shown_name) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    constexpr size_t CRC_DIGITS = 8;
    constexpr size_t DECIMAL_MAX = 10; // digits of a 32-bit number
    char line[64 + NAME_BUFFER_SIZE];
    char* p = line;
    auto put = [&p](const char* text) {
        while (*text != '\0') *p++ = *text++;
    };
    put("crc=");
    if (entry.crc != 0) put("0x");
    for (size_t i = 0; i < CRC_DIGITS; ++i)
        *p++ = HEX_DIGITS[(entry.crc >> (4 * (CRC_DIGITS - 1 - i))) & 0xF];
    auto put_number = [&p](uint32_t value) {
        char digits[DECIMAL_MAX];
        for (const char* d = put_decimal(digits + DECIMAL_MAX, value); d != digits + DECIMAL_MAX;)
            *p++ = *d++;
    };
    put(" len=");
    put_number(entry.unpacked_length);
    *p++ = '/';
    put_number(entry.packed_length);
    put(" name='");
    const size_t name_length = std::strlen(shown_name);
    assert(name_length < NAME_BUFFER_SIZE);
    std::memcpy(p, shown_name, name_length);
    p += name_length;
    put("'\n");
    assert(p <= line + sizeof line);
    std::fwrite(line, 1, static_cast<size_t>(p - line), stdout);
}

// The buffer every compressed entry is decoded into, kept from one entry to
// the next and grown as needed. Fresh memory costs the kernel more per page
// than decoding into it does, so each page is paid for once per run rather
// than once per entry, and all of a growth's pages in one call.
struct output_buffer {
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
};

// Grows by at least this much, so that a run of slowly growing entries does
// not regrow for each one.
constexpr size_t OUTPUT_BUFFER_GRANULE = 64 * 1024;
// Pages paid for ahead of the decoding, at most. The buffer is sized by what
// the blocks' headers claim, and a few bytes of header can claim gigabytes
// that the first bad byte of payload then disowns: beyond this the pages come
// in as the decoding reaches them, so memory follows what is decoded.
constexpr size_t PREFAULT_MAX = size_t{64} << 20;

// Room for `n` bytes; the old bytes are not kept. False if the memory cannot
// be had.
bool reserve_output(output_buffer* buffer, size_t n) {
    if (n <= buffer->capacity) return true;
    const size_t capacity =
        (n + OUTPUT_BUFFER_GRANULE - 1) / OUTPUT_BUFFER_GRANULE * OUTPUT_BUFFER_GRANULE;
    // A fresh block rather than realloc: growing a large block remaps its
    // pages to an address where the huge ones among them have to be split,
    // which cost more than the pages it kept.
    std::free(buffer->bytes);
    buffer->bytes = static_cast<uint8_t*>(std::malloc(capacity));
    buffer->capacity = buffer->bytes == nullptr ? 0 : capacity;
    if (buffer->bytes == nullptr) return false;
    advise_huge_pages(buffer->bytes, capacity);
    prefault_for_writing(buffer->bytes, std::min(capacity, PREFAULT_MAX));
    return true;
}

// Writes one entry's content; true only when the whole of it reached its file.
bool extract_entry(const archive_entry& entry, const output_sink& sink, stream_state* state,
                   output_buffer* buffer) {
    if (!is_safe_name(entry.name)) return false;
    if (!entry.data_in_archive) return false;
    const file_entry& header = entry.header;
    if (is_stored(header))
        return sink.write(sink.context, entry.name, entry.data.data(), header.unpacked_length);

    if (state == nullptr) return false;
    // Sized by what the blocks can decode to, not by the declared length alone:
    // a few bytes of stream that claim 4 GiB get a buffer of a few bytes.
    const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(
        header.unpacked_length, stream_decoded_bound(entry.data.data(), header.packed_length)));
    // One spare byte keeps the allocation non-empty for an entry of length 0.
    if (!reserve_output(buffer, size_t{capacity} + 1)) return false;
    const decode_result decoded =
        decode_stream(state, buffer->bytes, capacity, entry.data.data(), header.packed_length);
    const bool written = sink.write(sink.context, entry.name, buffer->bytes, decoded.count);
    return written && !decoded.damaged && decoded.count == header.unpacked_length;
}

// One walk over an archive, with what it holds on the heap kept here rather
// than in the walk's frames: a walk cut short by a fault in the archive's
// mapping leaves by a jump, and its owner frees them after it.
struct walk {
    const uint8_t* archive;
    uint32_t length;
    const output_sink* sink;
    stream_state* state;
    output_buffer buffer;
    extract_status status;
};

void run_walk(void* context) {
    walk& w = *static_cast<walk*>(context);
    // A name shown on a terminal must not drive it; a file or a pipe gets the
    // name's bytes as they are.
    const bool to_terminal = is_terminal(standard_stream::output);
    char shown[NAME_BUFFER_SIZE];
    archive_reader reader = start_reading(w.archive, w.length);
    archive_entry entry;
    reader_step step;
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry) {
        print_listing_line(entry.header,
                           to_terminal ? terminal_safe_name(entry.name, shown) : entry.name);
        if (!extract_entry(entry, *w.sink, w.state, &w.buffer)) w.status = EXTRACT_INCOMPLETE;
    }
    if (step == reader_step::damaged) w.status = EXTRACT_DAMAGED;
}

walk start_walk(const uint8_t* archive, uint32_t length, const output_sink& sink) {
    return {archive,         length,
            &sink,           static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE)),
            output_buffer{}, EXTRACT_COMPLETE};
}

void end_walk(walk* w) {
    std::free(w->buffer.bytes);
    std::free(w->state);
}

} // namespace

extract_status extract_archive(const uint8_t* archive, uint32_t length) {
    return extract_archive(archive, length, disk_sink(nullptr));
}

extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink) {
    walk w = start_walk(archive, length, sink);
    run_walk(&w);
    end_walk(&w);
    return w.status;
}

extract_status extract_mapped_archive(const file_view& view, const output_sink& sink) {
    walk w = start_walk(view.bytes, static_cast<uint32_t>(view.size), sink);
    // The file behind the view shrinking under the walk leaves the rest of
    // the archive unreadable, as damage does: the walk stops there.
    if (!run_catching_map_faults(run_walk, &w, view)) w.status = EXTRACT_DAMAGED;
    end_walk(&w);
    return w.status;
}
