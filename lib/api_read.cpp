// SPDX-License-Identifier: MIT
// Opening an archive, its entries one by one, and an entry's content, whole
// or a block at a time: the reader, the names and the content of the
// extractor's walk, behind the C API.
#include <cstdio>
#include <cstring>
#include <new>

#include "common/crc32.h"
#include "lib/api_reader.h"

namespace {

// Why the last unchunk_open_path of this thread failed: there is no reader
// to keep it in.
thread_local char open_error[256] = "";

// Builds a reader over `bytes` with its content room and a reading set at the first entry. The
// bytes are kept by pointer, not copied, so they must outlive the reader. It returns null when
// either the reader or its room cannot be had, and then deletes the half-built reader. Callers
// that map a file set `mapped` and `file` afterwards.
unchunk_reader* new_reader(const uint8_t* bytes, uint32_t length) {
    unchunk_reader* const reader = new (std::nothrow) unchunk_reader;
    if (reader == nullptr) return nullptr;
    reader->room = start_content_room(true);
    // A room with no state is how a failed start shows here; the reader is deleted with it.
    if (reader->room.state == nullptr) {
        delete reader;
        return nullptr;
    }
    reader->bytes = bytes;
    reader->length = length;
    reader->reading = start_reading(bytes, length);
    return reader;
}

// The name of the current entry as the extractor reads it for writing, and
// as UTF-8 for the caller.
void read_current_name(unchunk_reader* r) {
    extract_options options;
    options.encoding = r->encoding;
    read_entry_name(options, r->current.name, &r->name);
    const char* text = r->name.text;
    // The name is refused when the extractor could not decode it. With no encoding chosen, it is
    // also refused when its bytes are not UTF-8. The caller then gets a null name and
    // UNCHUNK_E_NAME_UNDECODABLE, and still has the raw bytes in stored_name.
    if (r->name.undecodable || (r->encoding == nullptr && !is_utf8_text(text, std::strlen(text))))
        text = nullptr;
    r->entry.name = text;
    r->entry.name_status = text == nullptr ? UNCHUNK_E_NAME_UNDECODABLE : UNCHUNK_OK;
}

// Copies the entry just stepped to into the caller's unchunk_entry, then reads its name.
// has_current is set last, so is_current accepts the entry only once every field is filled.
void hand_out(unchunk_reader* r) {
    const archive_entry& e = r->current;
    unchunk_entry& out = r->entry;
    out.index = e.index;
    out.offset = e.offset;
    out.crc = e.header.crc;
    out.size = e.header.unpacked_length;
    out.packed_size = e.header.packed_length;
    out.data_offset = e.header.data_offset;
    out.method = is_stored(e.header) ? UNCHUNK_METHOD_STORED : UNCHUNK_METHOD_COMPRESSED;
    out.data_in_archive = e.data_in_archive ? 1 : 0;
    // stored_name points at the same bytes as current.name, not a copy, and its length stops at
    // the first zero byte.
    out.stored_name = reinterpret_cast<const unsigned char*>(e.name);
    out.stored_name_length = std::strlen(e.name);
    read_current_name(r);
    r->has_current = true;
}

// One step's reader and result, bundled so run_reading can pass them through its single void
// pointer.
struct next_call {
    unchunk_reader* reader;
    int status;
};

void run_next(void* context) {
    next_call& call = *static_cast<next_call*>(context);
    call.status = step_to_next_entry(call.reader);
}

// The content whole, for unchunk_read_entry.
struct read_call {
    unchunk_reader* reader;
    uint8_t* buffer;
    size_t capacity;
    size_t* size;
    int flags;
    int status;
};

// Decodes the whole content into the room first, then copies it out. *size is set even when the
// content does not fit, so a caller given UNCHUNK_E_BUFFER can ask again with *size bytes of room.
// A content too large for the buffer reports UNCHUNK_E_BUFFER ahead of any content failure.
void run_read(void* context) {
    read_call& call = *static_cast<read_call*>(context);
    unchunk_reader* const r = call.reader;
    const uint8_t* content = nullptr;
    uint32_t count = 0;
    const entry_result result = whole_content(&r->room, r->current, &content, &count);
    *call.size = count;
    if (count > call.capacity) {
        call.status = UNCHUNK_E_BUFFER;
        return;
    }
    // Skipping the copy for zero bytes leaves a null buffer of capacity 0 untouched.
    if (count > 0) std::memcpy(call.buffer, content, count);
    call.status = content_status(result);
    // The CRC is checked only after a fully decoded content, over exactly the count bytes copied
    // out.
    if (result == entry_result::ok && (call.flags & UNCHUNK_CHECK_CRC) != 0 &&
        crc32_update(0, content, count) != r->current.header.crc)
        call.status = UNCHUNK_E_CHECKSUM;
}

// The content a block at a time, for unchunk_stream_entry: each block to the
// caller's `take` until it says stop, and to the CRC when asked.
struct stream_call {
    unchunk_reader* reader;
    unchunk_take_fn take;
    void* context;
    int flags;
    bool stopped;
    uint32_t crc;
    int status;
};

// The decoder's sink for each block. The CRC runs over the same blocks given to take, including
// the one it stopped on.
void take_block(void* context, const uint8_t* bytes, uint32_t count) {
    stream_call& call = *static_cast<stream_call*>(context);
    // The decoder goes on to the stream's end; what it decodes after a stop
    // goes nowhere.
    if (call.stopped) return;
    if ((call.flags & UNCHUNK_CHECK_CRC) != 0) call.crc = crc32_update(call.crc, bytes, count);
    // Any nonzero return from take is a stop, and every later block is dropped.
    call.stopped = call.take(call.context, bytes, count) != 0;
}

void run_stream(void* context) {
    stream_call& call = *static_cast<stream_call*>(context);
    unchunk_reader* const r = call.reader;
    // A stop wins over whatever the decoder reported for the rest of the stream. The CRC is
    // compared only after a full, unstopped read.
    const entry_result result =
        streamed_content(&r->room, r->current, block_sink{take_block, &call});
    if (call.stopped) {
        call.status = UNCHUNK_E_STOPPED;
        return;
    }
    call.status = content_status(result);
    if (result == entry_result::ok && (call.flags & UNCHUNK_CHECK_CRC) != 0 &&
        call.crc != r->current.header.crc)
        call.status = UNCHUNK_E_CHECKSUM;
}

} // namespace

// Once a mapping fault has been caught, shrank stays set, and every later call returns false
// without running fn. An archive in memory has no mapping, so fn runs directly.
bool run_reading(unchunk_reader* r, void (*fn)(void* call), void* call) {
    if (r->shrank) return false;
    if (!r->mapped) {
        fn(call);
        return true;
    }
    r->shrank = !run_catching_map_faults(fn, call, r->file.view);
    return !r->shrank;
}

// archive_damage::none falls out of the switch to UNCHUNK_OK.
int damage_status(archive_damage damage) {
    switch (damage) {
    case archive_damage::chunk_header_cut:
        return UNCHUNK_E_CHUNK_HEADER_CUT;
    case archive_damage::chunk_past_end:
        return UNCHUNK_E_CHUNK_PAST_END;
    case archive_damage::empty_file_table:
        return UNCHUNK_E_EMPTY_FILE_TABLE;
    case archive_damage::entry_header_cut:
        return UNCHUNK_E_ENTRY_HEADER_CUT;
    case archive_damage::name_too_long:
        return UNCHUNK_E_NAME_TOO_LONG;
    case archive_damage::name_past_chunk:
        return UNCHUNK_E_NAME_PAST_CHUNK;
    case archive_damage::none:
        break;
    }
    return UNCHUNK_OK;
}

// written counts as success like ok. Every other result not listed here becomes UNCHUNK_E_MEMORY.
int content_status(entry_result result) {
    switch (result) {
    case entry_result::ok:
    case entry_result::written:
        return UNCHUNK_OK;
    case entry_result::outside:
        return UNCHUNK_E_DATA_OUTSIDE;
    case entry_result::damaged:
        return UNCHUNK_E_DAMAGED_STREAM;
    case entry_result::short_stream:
        return UNCHUNK_E_SHORT_STREAM;
    case entry_result::checksum_mismatch:
        return UNCHUNK_E_CHECKSUM;
    default:
        return UNCHUNK_E_MEMORY;
    }
}

// has_current is cleared first, so an ended or damaged step leaves no entry that reading or
// streaming would accept. On damage, the reading's own damage field picks the status.
int step_to_next_entry(unchunk_reader* r) {
    r->has_current = false;
    switch (next_file_entry(&r->reading, &r->current)) {
    case reader_step::entry:
        hand_out(r);
        return UNCHUNK_OK;
    case reader_step::end:
        return UNCHUNK_END;
    case reader_step::damaged:
        break;
    }
    return damage_status(r->reading.damage);
}

// Only the reading starts over; the room, the encoding and any shrank mark stay as they were.
void rewind_reader(unchunk_reader* r) {
    r->has_current = false;
    r->reading = start_reading(r->bytes, r->length);
}

// *reader is cleared before the remaining checks, so every failure leaves it null. An empty size,
// or one at or past ARCHIVE_SIZE_LIMIT, is not an archive; that check comes before the narrowing
// to uint32_t.
int unchunk_open_memory(const void* bytes, size_t size, unchunk_reader** reader) {
    if (reader == nullptr) return UNCHUNK_E_ARGUMENT;
    *reader = nullptr;
    if (bytes == nullptr && size > 0) return UNCHUNK_E_ARGUMENT;
    if (size == 0 || uint64_t{size} >= ARCHIVE_SIZE_LIMIT) return UNCHUNK_E_NOT_ARCHIVE;
    *reader = new_reader(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size));
    return *reader == nullptr ? UNCHUNK_E_MEMORY : UNCHUNK_OK;
}

// A refused mapping puts its reason in this thread's open_error, which unchunk_host_error(nullptr)
// reads back. Only map_result::failed is UNCHUNK_E_HOST; every other refusal is
// UNCHUNK_E_NOT_ARCHIVE.
int unchunk_open_path(const char* path, unchunk_reader** reader) {
    if (reader == nullptr) return UNCHUNK_E_ARGUMENT;
    *reader = nullptr;
    if (path == nullptr) return UNCHUNK_E_ARGUMENT;
    // The library's paths are UTF-8 text on every host.
    set_path_text(path_text::utf8);
    mapped_file file;
    // Read front to back once, as an iteration does.
    const map_result mapped = map_file(path, ARCHIVE_SIZE_LIMIT, map_paging::sequential, &file);
    if (mapped != map_result::mapped) {
        std::snprintf(open_error, sizeof open_error, "%s", map_refusal_text(mapped));
        return mapped == map_result::failed ? UNCHUNK_E_HOST : UNCHUNK_E_NOT_ARCHIVE;
    }
    unchunk_reader* const r = new_reader(file.view.bytes, static_cast<uint32_t>(file.view.size));
    if (r == nullptr) {
        unmap_file(&file);
        return UNCHUNK_E_MEMORY;
    }
    r->mapped = true;
    r->file = file;
    // identified stays false when the file's identity cannot be queried.
    r->identified = query_file_identity(file.file, &r->identity);
    // Only a successful open clears the thread's last open error.
    open_error[0] = '\0';
    *reader = r;
    return UNCHUNK_OK;
}

// Ends the disk writer, releases the room and unmaps a mapped file before freeing the reader. A
// null reader is ignored.
void unchunk_close(unchunk_reader* reader) {
    if (reader == nullptr) return;
    end_disk_writer(&reader->writer);
    release_content_room(&reader->room);
    if (reader->mapped) unmap_file(&reader->file);
    delete reader;
}

// Without a reader, it returns the reason this thread's last unchunk_open_path failed.
const char* unchunk_host_error(const unchunk_reader* reader) {
    return reader == nullptr ? open_error : reader->host_error;
}

int unchunk_set_name_encoding(unchunk_reader* reader, const char* encoding) {
    if (reader == nullptr) return UNCHUNK_E_ARGUMENT;
    const name_encoding* found = nullptr;
    // A null encoding goes back to UTF-8 names. An unknown one fails and leaves the current
    // encoding as it was.
    if (encoding != nullptr && (found = find_name_encoding(encoding)) == nullptr)
        return UNCHUNK_E_ENCODING;
    reader->encoding = found;
    // The entry in hand is read anew, as the next ones will be.
    if (reader->has_current) read_current_name(reader);
    return UNCHUNK_OK;
}

// *entry stays null unless the step succeeds. The entry returned is the reader's single
// unchunk_entry, which the next step overwrites. A shrunk file gives UNCHUNK_E_SHRANK, now and on
// every later call.
int unchunk_next_entry(unchunk_reader* reader, const unchunk_entry** entry) {
    if (reader == nullptr || entry == nullptr) return UNCHUNK_E_ARGUMENT;
    *entry = nullptr;
    next_call call{reader, UNCHUNK_OK};
    if (!run_reading(reader, run_next, &call)) return UNCHUNK_E_SHRANK;
    if (call.status == UNCHUNK_OK) *entry = &reader->entry;
    return call.status;
}

int unchunk_read_entry(unchunk_reader* reader, const unchunk_entry* entry, void* buffer,
                       size_t capacity, size_t* size, int flags) {
    // Only the entry handed out last is accepted, and UNCHUNK_CHECK_CRC is the only flag allowed.
    if (!is_current(reader, entry) || size == nullptr || (buffer == nullptr && capacity > 0) ||
        (flags & ~UNCHUNK_CHECK_CRC) != 0)
        return UNCHUNK_E_ARGUMENT;
    *size = 0;
    read_call call{reader, static_cast<uint8_t*>(buffer), capacity, size, flags, UNCHUNK_OK};
    if (!run_reading(reader, run_read, &call)) return UNCHUNK_E_SHRANK;
    return call.status;
}

int unchunk_stream_entry(unchunk_reader* reader, const unchunk_entry* entry, unchunk_take_fn take,
                         void* context, int flags) {
    if (!is_current(reader, entry) || take == nullptr || (flags & ~UNCHUNK_CHECK_CRC) != 0)
        return UNCHUNK_E_ARGUMENT;
    // The CRC starts from 0, the same seed run_read gives crc32_update, and the stream starts
    // unstopped.
    stream_call call{reader, take, context, flags, false, 0, UNCHUNK_OK};
    if (!run_reading(reader, run_stream, &call)) return UNCHUNK_E_SHRANK;
    return call.status;
}
