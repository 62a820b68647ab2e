// SPDX-License-Identifier: MIT
#include "extract/report.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "cli/console_text.h"
#include "cli/terminal_text.h"
#include "extract/json_record.h"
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

// Text bound for a terminal: as characters where the names are text that the
// console would otherwise read in its own code page, else as bytes.
void put_text(const report& r, standard_stream stream, const char* text, size_t length) {
    const bool to_terminal =
        stream == standard_stream::output ? r.listing_to_terminal : r.errors_to_terminal;
    write_shown_text(stream, text, length, to_terminal && r.names_as_console_text);
}

// A message's part where no memory was left to make it safe for a terminal:
// there every byte past ASCII shows as '?' too, a stricter rule that needs
// no room.
void put_without_memory(const report& r, const char* text) {
    for (; *text != '\0'; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        std::fputc(!r.errors_to_terminal || (c >= 0x20 && c < 0x7F) ? c : '?', stderr);
    }
}

} // namespace

report start_report(const extract_options& options) {
    const bool output_is_terminal = is_terminal(standard_stream::output);
    return report{
        .options = &options,
        .listing_to_terminal = output_is_terminal,
        .errors_to_terminal = options.report && is_terminal(standard_stream::error),
        // A host whose text is UTF-8 shows it on its terminals as bytes.
        .names_as_console_text = !HOST_TEXT_IS_UTF8 && options.encoding != nullptr,
        .records = options.mode == extract_mode::to_stdout ? stderr : stdout,
        .progress = {.shown = shows_progress(options, output_is_terminal,
                                             is_terminal(standard_stream::error))},
    };
}

// Byte for byte what printf("crc=%#8.8x len=%u/%u name='%s'\n") gives (the
// '#' flag writes "0x" for a nonzero crc only), put together by hand:
// printf's reading of its format cost more than all the rest of the line.
void report_listing_line(const report& r, const file_entry& entry, const char* name) {
    const extract_options& o = *r.options;
    if (o.quiet || o.json || o.mode == extract_mode::to_stdout) return;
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
    const size_t name_length = std::strlen(name);
    assert(name_length < NAME_TEXT_BUFFER_SIZE);
    if (r.listing_to_terminal)
        p += terminal_safe_text(name, name_length, p);
    else {
        std::memcpy(p, name, name_length);
        p += name_length;
    }
    put("'\n");
    assert(p <= line + sizeof line);
    put_text(r, standard_stream::output, line, static_cast<size_t>(p - line));
}

void report_message(report* out, const char* name, const char* reason) {
    const report& r = *out;
    const size_t size = std::strlen(name) + std::strlen(reason) + sizeof "unchunk: : \n";
    const bool hid_progress = hide_progress(&out->progress);
    // The message, and room for it as a terminal is shown it: the reason may
    // quote the name too ("not a directory: PREFIX").
    char* const message = static_cast<char*>(std::malloc(2 * size));
    if (message == nullptr) {
        std::fputs("unchunk: ", stderr);
        put_without_memory(r, name);
        std::fputs(": ", stderr);
        put_without_memory(r, reason);
        std::fputc('\n', stderr);
        if (hid_progress) restore_progress(&out->progress);
        return;
    }
    size_t length = size_t(std::snprintf(message, size, "unchunk: %s: %s\n", name, reason));
    const char* shown = message;
    if (r.errors_to_terminal) {
        char* const safe = message + size;
        length = terminal_safe_text(message, length - 1, safe);
        safe[length++] = '\n';
        shown = safe;
    }
    put_text(r, standard_stream::error, shown, length);
    if (hid_progress) restore_progress(&out->progress);
    std::free(message);
}

void report_entry(report* r, const archive_entry& entry, const char* name, entry_result result,
                  const char* reason, const char* note) {
    const extract_options& o = *r->options;
    if (o.report) {
        // -q leaves out what is only news; what went wrong it still says.
        if (reason[0] != '\0' && !(o.quiet && result == entry_result::kept))
            report_message(r, name, reason);
        if (note != nullptr && !o.quiet) report_message(r, name, note);
    }
    if (o.json && !o.quiet) print_json_record(r->records, entry, name, result);
}

void report_name_not_utf8(report* r, uint32_t readers) {
    if (r->noted_undecoded || !r->options->report) return;
    r->noted_undecoded = true;
    size_t count = 0;
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e) count += readers >> e & 1;
    const bool hid_progress = hide_progress(&r->progress);
    if (count == 0) {
        std::fprintf(stderr, "unchunk: note: names in this archive are not UTF-8, and no "
                             "double-byte code page reads them all; -e with a single-byte one, "
                             "such as cp1252 or cp1251, reads any name ('-e list' lists them)\n");
    } else {
        // "cp932", "cp932 or cp936", "cp932, cp936 or cp949", and the first
        // to try.
        std::fputs("unchunk: note: names in this archive are not UTF-8; they read as ", stderr);
        const char* first = nullptr;
        for (size_t e = 0, told = 0; e < NAME_ENCODING_COUNT; ++e) {
            if ((readers >> e & 1) == 0) continue;
            if (first == nullptr) first = NAME_ENCODINGS[e].name;
            ++told;
            std::fprintf(stderr, "%s%s", NAME_ENCODINGS[e].name,
                         told == count       ? ""
                         : told + 1 == count ? " or "
                                             : ", ");
        }
        // Any name reads in a single-byte page too, and may have been
        // written in one: the note says so rather than pass for certain.
        std::fprintf(stderr,
                     " (try -e %s), and as any single-byte code page, such as cp1252 or cp1251 "
                     "('-e list' lists them)\n",
                     first);
    }
    if (hid_progress) restore_progress(&r->progress);
}

void report_damaged_archive(report* r, const char* why) {
    if (!r->options->report) return;
    // The walk stops here: the line does not come back.
    end_progress(&r->progress);
    std::fprintf(stderr, "unchunk: damaged archive: %s\n", why);
}

bool report_progress_wanted(const report& r) {
    return r.progress.shown;
}

void report_totals(report* r, uint64_t entries, uint64_t bytes) {
    start_progress(&r->progress, entries, bytes);
}

void report_bytes_decoded(report* r, uint32_t count) {
    count_progress_bytes(&r->progress, count);
}

void report_entry_done(report* r, uint32_t unpacked_length) {
    count_progress(&r->progress, unpacked_length);
}

void report_walk_end(report* r) {
    end_progress(&r->progress);
}

void report_tested(const report& r) {
    std::fprintf(stderr, "unchunk: tested %u %s: %u ok, %u bad\n", r.tested,
                 r.tested == 1 ? "entry" : "entries", r.tested - r.tested_bad, r.tested_bad);
}
