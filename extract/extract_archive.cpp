// SPDX-License-Identifier: MIT
#include "extract/extract_archive.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/archive_reader.h"
#include "common/crc32.h"
#include "common/terminal_text.h"
#include "decompress/decode_stream.h"
#include "extract/glob_match.h"
#include "extract/json_string.h"
#include "extract/name_components.h"
#include "extract/safe_name.h"
#include "extract/write_failure.h"
#include "extract/write_output_file.h"
#include "extract/written_names.h"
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
// rest of the line. A name that is UTF-8 text goes to a console that reads
// bytes in another code page as characters, `as_console_text`.
void print_listing_line(const file_entry& entry, const char* shown_name, bool as_console_text) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    constexpr size_t CRC_DIGITS = 8;
    constexpr size_t DECIMAL_MAX = 10; // digits of a 32-bit number
    char line[64 + NAME_TEXT_BUFFER_SIZE];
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
    assert(name_length < NAME_TEXT_BUFFER_SIZE);
    std::memcpy(p, shown_name, name_length);
    p += name_length;
    put("'\n");
    assert(p <= line + sizeof line);
    const size_t length = static_cast<size_t>(p - line);
    if (as_console_text) {
        std::fflush(stdout);
        if (write_console_text(standard_stream::output, line, length)) return;
    }
    std::fwrite(line, 1, length, stdout);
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

// What became of one entry; the words --json gives each.
enum class entry_result : unsigned char {
    listed,
    ok,
    written,
    kept,
    refused,
    damaged,
    short_stream,
    checksum_mismatch,
    outside,
    failed,
};

const char* result_word(entry_result result) {
    switch (result) {
    case entry_result::listed:
        return "listed";
    case entry_result::ok:
        return "ok";
    case entry_result::written:
        return "written";
    case entry_result::kept:
        return "kept";
    case entry_result::refused:
        return "refused";
    case entry_result::damaged:
        return "damaged";
    case entry_result::short_stream:
        return "short";
    case entry_result::checksum_mismatch:
        return "checksum_mismatch";
    case entry_result::outside:
        return "outside";
    case entry_result::failed:
        return "failed";
    }
    return "failed";
}

// Whether the entry leaves the run short of a full success.
bool is_failure(entry_result result) {
    return result != entry_result::listed && result != entry_result::ok &&
           result != entry_result::written && result != entry_result::kept;
}

// Room for a message's reason: a host error text or a name's prefix.
constexpr size_t REASON_SIZE = 256 + NAME_TEXT_BUFFER_SIZE;

// What the walk keeps from one entry to the next. What it holds on the heap
// is kept here rather than in the walk's frames: a walk cut short by a fault
// in the archive's mapping leaves by a jump, and its owner frees them after.
struct walk {
    const uint8_t* archive;
    uint32_t length;
    const output_sink& sink;
    const extract_options& options;
    stream_state* state;
    output_buffer buffer;
    written_names written;
    bool* pattern_matched; // one per pattern; null when there are none or no memory
    bool listing_to_terminal;
    bool errors_to_terminal;
    // The names are UTF-8 text, which a terminal here, a console, needs
    // handed over as characters.
    bool names_as_console_text;
    std::FILE* records;           // where --json records go
    bool noted_undecoded = false; // the note suggesting -e was given
    uint32_t tested = 0;
    uint32_t tested_bad = 0;
    extract_status status = EXTRACT_COMPLETE;
};

// "unchunk: NAME: REASON" on standard error, the name (or a pattern, of any
// length) made harmless for a terminal.
void print_entry_message(const walk& w, const char* name, const char* reason) {
    const size_t length = std::strlen(name);
    char* const shown =
        w.errors_to_terminal ? static_cast<char*>(std::malloc(length + 1)) : nullptr;
    if (shown != nullptr) shown[terminal_safe_text(name, length, shown)] = '\0';
    const char* const named = shown != nullptr ? shown : name;
    if (w.errors_to_terminal && w.names_as_console_text) {
        const size_t size = length + std::strlen(reason) + sizeof "unchunk: : \n";
        char* const message = static_cast<char*>(std::malloc(size));
        const bool written =
            message != nullptr &&
            write_console_text(
                standard_stream::error, message,
                size_t(std::snprintf(message, size, "unchunk: %s: %s\n", named, reason)));
        std::free(message);
        if (written) {
            std::free(shown);
            return;
        }
    }
    std::fprintf(stderr, "unchunk: %s: %s\n", named, reason);
    std::free(shown);
}

void print_json_record(const walk& w, const archive_entry& entry, const char* text,
                       entry_result result) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    char name[json_string_size_max(NAME_TEXT_BUFFER_SIZE)];
    name[json_string(text, std::strlen(text), name)] = '\0';
    const size_t name_length = std::strlen(entry.name);
    char hex[2 * NAME_BUFFER_SIZE + 1];
    for (size_t i = 0; i < name_length; ++i) {
        const unsigned char b = static_cast<unsigned char>(entry.name[i]);
        hex[2 * i] = HEX_DIGITS[b >> 4];
        hex[2 * i + 1] = HEX_DIGITS[b & 0xF];
    }
    hex[2 * name_length] = '\0';
    const file_entry& h = entry.header;
    std::fprintf(w.records,
                 "{\"index\":%u,\"name\":%s,\"name_hex\":\"%s\",\"crc\":%u,\"size\":%u,"
                 "\"packed_size\":%u,\"method\":\"%s\",\"offset\":%u,\"result\":\"%s\"}\n",
                 entry.index, name, hex, h.crc, h.unpacked_length, h.packed_length,
                 is_stored(h) ? "stored" : "compressed", h.data_offset, result_word(result));
}

// The entry's content, decoded into the walk's buffer when compressed. The
// result is ok, outside, damaged or short (or failed for want of memory);
// `content` and `count` are what there is of the content.
entry_result content_of(walk* w, const archive_entry& entry, const uint8_t** content,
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
    if (w->state == nullptr) return entry_result::failed;
    // Sized by what the blocks can decode to, not by the declared length alone:
    // a few bytes of stream that claim 4 GiB get a buffer of a few bytes.
    const uint32_t capacity = static_cast<uint32_t>(std::min<uint64_t>(
        header.unpacked_length, stream_decoded_bound(entry.data.data(), header.packed_length)));
    // One spare byte keeps the allocation non-empty for an entry of length 0.
    if (!reserve_output(&w->buffer, size_t{capacity} + 1)) return entry_result::failed;
    const decode_result decoded =
        decode_stream(w->state, w->buffer.bytes, capacity, entry.data.data(), header.packed_length);
    *content = w->buffer.bytes;
    *count = decoded.count;
    if (decoded.damaged) return entry_result::damaged;
    if (decoded.count != header.unpacked_length) return entry_result::short_stream;
    return entry_result::ok;
}

// The reason a message gives for an entry whose content fell short.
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

// The CRC of a compressed entry's content, taken block by block as each comes
// out of the decoder and is still in the cache.
void count_block(void* context, const uint8_t* bytes, uint32_t count) {
    uint32_t& crc = *static_cast<uint32_t*>(context);
    crc = crc32_update(crc, bytes, count);
}

// content_of's result for an entry whose content is looked at once and not
// kept: what there is of it goes to `sink`, a block at a time. A compressed
// one is decoded through a room of its largest block and a match's reach
// back, not into a buffer of its length: for a large entry the kernel's
// clearing of that buffer's fresh pages cost more than the CRC, and what is
// read back from memory after the last block costs more than what is taken
// while each block is still in the cache (the CRC; the writes to a pipe).
entry_result stream_content(walk* w, const archive_entry& entry, const block_sink& sink) {
    if (!entry.data_in_archive) return entry_result::outside;
    const file_entry& header = entry.header;
    if (is_stored(header)) {
        sink.take(sink.context, entry.data.data(), header.unpacked_length);
        return entry_result::ok;
    }
    if (w->state == nullptr) return entry_result::failed;
    const uint8_t* const packed = entry.data.data();
    const stream_extent extent = read_stream_extent(packed, header.packed_length);
    const uint32_t capacity =
        static_cast<uint32_t>(std::min<uint64_t>(header.unpacked_length, extent.decoded_bound));
    const uint32_t room =
        static_cast<uint32_t>(std::min<uint64_t>(capacity, sliding_room(extent.largest_block)));
    if (!reserve_output(&w->buffer, size_t{room} + 1)) return entry_result::failed;
    const decode_result decoded = decode_sliding(w->state, w->buffer.bytes, room, capacity, packed,
                                                 header.packed_length, sink);
    if (decoded.damaged) return entry_result::damaged;
    if (decoded.count != header.unpacked_length) return entry_result::short_stream;
    return entry_result::ok;
}

entry_result test_entry(walk* w, const archive_entry& entry, char* reason) {
    uint32_t crc = 0;
    const entry_result result = stream_content(w, entry, block_sink{count_block, &crc});
    if (result != entry_result::ok) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(result));
        return result;
    }
    if (crc == entry.header.crc) return entry_result::ok;
    std::snprintf(reason, REASON_SIZE, "checksum mismatch (stored 0x%08x, content 0x%08x)",
                  entry.header.crc, crc);
    return entry_result::checksum_mismatch;
}

// Whether something other than a directory stands at the entry's name.
bool file_exists(const char* name) {
    char path[NAME_TEXT_BUFFER_SIZE];
    size_t i = 0;
    for (; name[i] != '\0'; ++i) path[i] = name[i] == NAME_SEPARATOR ? HOST_SEPARATOR : name[i];
    path[i] = '\0';
    path_info info;
    return query_path(path, links::do_not_follow, &info) && info.type != path_type::directory;
}

// An entry on its way to standard output, a block at a time as it is
// decoded, so that a reader at the other end of a pipe works while the rest
// is decoded rather than after.
struct piped_entry {
    const output_sink& sink;
    const char* name;
    bool failed = false;
};

void pipe_block(void* context, const uint8_t* bytes, uint32_t count) {
    piped_entry& p = *static_cast<piped_entry*>(context);
    if (!p.failed) p.failed = !p.sink.write(p.sink.context, p.name, bytes, count);
}

// An entry's name as the run reads it: its bytes, or with an encoding the
// text they decode to, in UTF-8.
struct entry_name {
    const char* text; // the entry's own bytes, or `decoded`
    bool undecodable; // not a name in the run's encoding: refused
    bool safe;        // may be written on this host (judged when decoded)
    char decoded[NAME_TEXT_BUFFER_SIZE];
};

// Decodes `name` from `encoding` into UTF-8 in `text` (terminated); false for
// a name the encoding does not define.
bool decode_entry_name(const name_encoding& encoding, const char* name, char* text) {
    host_char units[NAME_TEXT_BUFFER_SIZE];
    size_t count = 0;
    const host_code_page code_page{encoding.code_page, encoding.iconv_name};
    if (decode_name_text(reinterpret_cast<const uint8_t*>(name), std::strlen(name), code_page,
                         units, NAME_TEXT_BUFFER_SIZE - 1, &count) != convert_result::converted)
        return false;
    size_t length = count;
    if (HOST_TEXT_IS_UTF8) {
        std::memcpy(text, units, count);
    } else {
        // A host whose text is wider shows and reports the name in UTF-8 too.
        if (encode_name_text(units, count, UTF8_CODE_PAGE, reinterpret_cast<uint8_t*>(text),
                             NAME_TEXT_BUFFER_SIZE - 1, &length) != convert_result::converted)
            return false;
    }
    text[length] = '\0';
    return true;
}

// Whether `length` bytes are well-formed UTF-8.
bool is_utf8(const char* text, size_t length) {
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t sequence = utf8_sequence_length(bytes + i, length - i);
        if (sequence == 0) return false;
        i += sequence;
    }
    return true;
}

void read_entry_name(walk* w, const archive_entry& entry, entry_name* name) {
    name->text = entry.name;
    name->undecodable = false;
    name->safe = true;
    const extract_options& o = w->options;
    if (o.encoding == nullptr) {
        // Names in a code page come out as bytes no UTF-8 tool shows: the
        // option forms say once how to read them as text.
        if (HOST_TEXT_IS_UTF8 && o.report && !w->noted_undecoded &&
            !is_utf8(entry.name, std::strlen(entry.name))) {
            w->noted_undecoded = true;
            std::fprintf(stderr, "unchunk: note: names in this archive are not UTF-8; -e ENC "
                                 "reads them in the encoding they were written in ('-e list' "
                                 "lists them)\n");
        }
        name->safe = o.mode != extract_mode::extract || is_safe_name(entry.name);
        return;
    }
    if (!decode_entry_name(*o.encoding, entry.name, name->decoded)) {
        name->undecodable = true;
        return;
    }
    name->text = name->decoded;
    name_components components;
    name->safe = split_name_text(
        name->decoded, std::strlen(name->decoded),
        HOST_SYSTEM == host_system::windows ? name_rules::windows : name_rules::posix, &components);
}

// Extracts one entry, or sends it to the sink as -p does; a passed-over
// entry's reason goes to `reason`, a note on one that still counts as
// written to `note`.
entry_result write_entry(walk* w, const archive_entry& entry, const entry_name& name, char* reason,
                         const char** note) {
    const bool to_disk = w->options.mode == extract_mode::extract;
    if (to_disk && !name.safe) {
        std::snprintf(reason, REASON_SIZE, "refused name");
        return entry_result::refused;
    }
    if (to_disk && w->options.keep_old && file_exists(name.text)) {
        std::snprintf(reason, REASON_SIZE, "exists, kept");
        return entry_result::kept;
    }
    // The disk writer takes an entry whole; standard output takes it a block
    // at a time.
    const uint8_t* content = nullptr;
    uint32_t count = 0;
    piped_entry piped{w->sink, name.text};
    const entry_result result = to_disk ? content_of(w, entry, &content, &count)
                                        : stream_content(w, entry, block_sink{pipe_block, &piped});
    // A damaged or short stream still has the bytes of its good blocks
    // written, as a partial file is more use than none.
    if (result == entry_result::outside || result == entry_result::failed) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(result));
        return result;
    }
    if (!to_disk && piped.failed) {
        std::snprintf(reason, REASON_SIZE, "cannot write to standard output");
        return entry_result::failed;
    }
    if (to_disk && !w->sink.write(w->sink.context, name.text, content, count)) {
        if (w->options.report) {
            char error_text[256];
            std::snprintf(error_text, sizeof error_text, "%s", last_error_text());
            explain_write_failure(name.text, error_text, w->options.archive_identity, reason,
                                  REASON_SIZE);
        }
        return entry_result::failed;
    }
    if (to_disk && w->options.report && note_written(&w->written, name.text))
        *note = "replaces an earlier entry";
    if (result != entry_result::ok) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(result));
        return result;
    }
    return entry_result::written;
}

// Whether the options select the entry; notes which patterns matched it.
bool is_selected(walk* w, const char* name) {
    const extract_options& o = w->options;
    bool selected = o.pattern_count == 0;
    for (size_t i = 0; i < o.pattern_count; ++i) {
        if (!glob_match(o.patterns[i], name)) continue;
        selected = true;
        if (w->pattern_matched == nullptr) break;
        w->pattern_matched[i] = true;
    }
    if (!selected) return false;
    for (size_t i = 0; i < o.exclude_count; ++i)
        if (glob_match(o.excludes[i], name)) return false;
    return true;
}

// One selected entry, from its listing line to its messages; true when it
// leaves the run short of a full success.
bool handle_entry(walk* w, const archive_entry& entry, const entry_name& name) {
    const extract_options& o = w->options;
    const bool lines = !o.quiet && !o.json && o.mode != extract_mode::to_stdout;
    // The line comes before the data is touched, so that an entry that then
    // fails, or brings the run down, still has it.
    if (lines) {
        char shown[NAME_TEXT_BUFFER_SIZE];
        if (w->listing_to_terminal)
            shown[terminal_safe_text(name.text, std::strlen(name.text), shown)] = '\0';
        print_listing_line(entry.header, w->listing_to_terminal ? shown : name.text,
                           w->listing_to_terminal && w->names_as_console_text);
    }
    char reason[REASON_SIZE] = "";
    const char* note = nullptr;
    entry_result result = entry_result::listed;
    if (name.undecodable) {
        // Never written, nor shown, under a name that is not what was meant.
        std::snprintf(reason, REASON_SIZE, "not valid %s", o.encoding->name);
        result = entry_result::refused;
        if (o.mode == extract_mode::test) ++w->tested, ++w->tested_bad;
    } else
        switch (o.mode) {
        case extract_mode::list:
            break;
        case extract_mode::test:
            result = test_entry(w, entry, reason);
            ++w->tested;
            if (result != entry_result::ok) ++w->tested_bad;
            break;
        case extract_mode::extract:
        case extract_mode::to_stdout:
            result = write_entry(w, entry, name, reason, &note);
            break;
        }
    if (o.report && reason[0] != '\0') print_entry_message(*w, name.text, reason);
    if (o.report && note != nullptr) print_entry_message(*w, name.text, note);
    if (o.json && !o.quiet) print_json_record(*w, entry, name.text, result);
    return is_failure(result);
}

void run_walk(void* context) {
    walk& w = *static_cast<walk*>(context);
    const extract_options& options = w.options;
    archive_reader reader = start_reading(w.archive, w.length);
    archive_entry entry;
    reader_step step;
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry) {
        entry_name name;
        read_entry_name(&w, entry, &name);
        if (options.pattern_count + options.exclude_count != 0 && !is_selected(&w, name.text))
            continue;
        if (handle_entry(&w, entry, name)) w.status = EXTRACT_INCOMPLETE;
    }
    if (step == reader_step::damaged) {
        w.status = EXTRACT_DAMAGED;
        if (options.report)
            std::fprintf(stderr, "unchunk: damaged archive: %s\n",
                         archive_damage_text(reader.damage));
    }
}

walk start_walk(const uint8_t* archive, uint32_t length, const output_sink& sink,
                const extract_options& options) {
    const bool decodes = options.mode != extract_mode::list;
    return walk{
        .archive = archive,
        .length = length,
        .sink = sink,
        .options = options,
        .state = decodes ? static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE)) : nullptr,
        .buffer = {},
        .written = {},
        .pattern_matched =
            options.pattern_count == 0
                ? nullptr
                : static_cast<bool*>(std::calloc(options.pattern_count, sizeof(bool))),
        // A name shown on a terminal must not drive it; a file or a pipe gets
        // the name's bytes as they are.
        .listing_to_terminal = is_terminal(standard_stream::output),
        .errors_to_terminal = options.report && is_terminal(standard_stream::error),
        // A host whose text is UTF-8 shows it on its terminals as bytes.
        .names_as_console_text = !HOST_TEXT_IS_UTF8 && options.encoding != nullptr,
        .records = options.mode == extract_mode::to_stdout ? stderr : stdout,
    };
}

// The run's closing messages, and the walk's memory let go.
extract_status end_walk(walk* w) {
    const extract_options& options = w->options;
    for (size_t i = 0; i < options.pattern_count && w->pattern_matched != nullptr; ++i) {
        if (w->pattern_matched[i]) continue;
        print_entry_message(*w, options.patterns[i], "not found in archive");
        if (w->status == EXTRACT_COMPLETE) w->status = EXTRACT_INCOMPLETE;
    }
    if (options.mode == extract_mode::test)
        std::fprintf(stderr, "unchunk: tested %u entries: %u ok, %u bad\n", w->tested,
                     w->tested - w->tested_bad, w->tested_bad);
    release_written_names(&w->written);
    std::free(w->pattern_matched);
    std::free(w->buffer.bytes);
    std::free(w->state);
    return w->status;
}

} // namespace

extract_status extract_archive(const uint8_t* archive, uint32_t length) {
    return extract_archive(archive, length, disk_sink(nullptr));
}

extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink) {
    return extract_archive(archive, length, sink, extract_options{});
}

extract_status extract_archive(const uint8_t* archive, uint32_t length, const output_sink& sink,
                               const extract_options& options) {
    walk w = start_walk(archive, length, sink, options);
    run_walk(&w);
    return end_walk(&w);
}

extract_status extract_mapped_archive(const file_view& view, const output_sink& sink,
                                      const extract_options& options) {
    walk w = start_walk(view.bytes, static_cast<uint32_t>(view.size), sink, options);
    // The file behind the view shrinking under the walk leaves the rest of
    // the archive unreadable, as damage does: the walk stops there.
    if (!run_catching_map_faults(run_walk, &w, view)) {
        w.status = EXTRACT_DAMAGED;
        if (options.report)
            std::fprintf(stderr, "unchunk: damaged archive: it shrank while being read\n");
    }
    return end_walk(&w);
}
