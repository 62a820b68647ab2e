// SPDX-License-Identifier: MIT
// The --json record of an entry, and the words its results go by.
#include "extract/json_record.h"

#include <cstring>

#include "extract/json_string.h"
#include "extract/name_components.h"

// Gives the word each result goes by in a record's "result" field; out_of_space shares "failed"
// with failed, so a record does not tell the two apart.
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
    case entry_result::out_of_space:
        return "failed";
    }
    // Reached only for a value that is none of the enumerators, which then reads as "failed" too.
    return "failed";
}

void print_json_record(std::FILE* records, const archive_entry& entry, const char* text,
                       entry_result result) {
    constexpr char HEX_DIGITS[] = "0123456789abcdef";
    char name[json_string_size_max(NAME_TEXT_BUFFER_SIZE)];
    // json_string returns the bytes it wrote, quotes included, so that count is where the
    // terminator goes for the %s below.
    name[json_string(text, std::strlen(text), name)] = '\0';
    const size_t name_length = std::strlen(entry.name);
    char hex[2 * NAME_BUFFER_SIZE + 1];
    // Each stored byte becomes two lowercase hex digits, high nibble first: the byte 0x5C becomes
    // "5c". The raw name is kept this way because the text form may have replaced or escaped some
    // of its bytes.
    for (size_t i = 0; i < name_length; ++i) {
        const unsigned char b = static_cast<unsigned char>(entry.name[i]);
        hex[2 * i] = HEX_DIGITS[b >> 4];
        hex[2 * i + 1] = HEX_DIGITS[b & 0xF];
    }
    hex[2 * name_length] = '\0';
    const file_entry& h = entry.header;
    // The numbers come straight from the header; the method is "stored" when is_stored says so and
    // "compressed" for every other method.
    std::fprintf(records,
                 "{\"index\":%u,\"name\":%s,\"name_hex\":\"%s\",\"crc\":%u,\"size\":%u,"
                 "\"packed_size\":%u,\"method\":\"%s\",\"offset\":%u,\"result\":\"%s\"}\n",
                 entry.index, name, hex, h.crc, h.unpacked_length, h.packed_length,
                 is_stored(h) ? "stored" : "compressed", h.data_offset, result_word(result));
}
