// SPDX-License-Identifier: MIT
#include "extract/name_readings.h"

#include <cassert>
#include <cstring>

#include "cli/name_encoding.h"
#include "cli/name_text.h"
#include "common/archive_reader.h"
#include "extract/name_components.h"

namespace {

// Every page of the set reads the ASCII bytes as ASCII.
bool is_ascii(const char* name) {
    for (; *name != '\0'; ++name)
        if (static_cast<unsigned char>(*name) >= 0x80) return false;
    return true;
}

bool reads(const name_encoding& encoding, const char* name) {
    host_char units[NAME_TEXT_BUFFER_SIZE];
    char text[NAME_TEXT_BUFFER_SIZE];
    size_t length = 0;
    return decode_name_to_utf8(reinterpret_cast<const uint8_t*>(name), std::strlen(name), encoding,
                               {units, NAME_TEXT_BUFFER_SIZE}, text, NAME_TEXT_BUFFER_SIZE,
                               &length) == convert_result::converted;
}

// One page over the names, rather than every page over each name in turn:
// glibc unloads a converter nobody holds, and loading four of them over and
// over cost minutes where one pass each costs milliseconds.
bool reads_names(const name_encoding& encoding, const uint8_t* archive, uint32_t length) {
    archive_reader reader = start_reading(archive, length);
    archive_entry entry;
    for (size_t tried = 0; tried < NAME_READINGS_TRIED_MAX &&
                           next_file_entry(&reader, &entry) == reader_step::entry;) {
        if (is_ascii(entry.name)) continue;
        ++tried;
        if (!reads(encoding, entry.name)) return false;
    }
    return true;
}

} // namespace

uint32_t double_byte_pages_reading_names(const uint8_t* archive, uint32_t length) {
    assert(NAME_ENCODING_COUNT <= 32);
    uint32_t pages = 0;
    for (size_t e = 0; e < NAME_ENCODING_COUNT; ++e)
        if (NAME_ENCODINGS[e].double_byte && reads_names(NAME_ENCODINGS[e], archive, length))
            pages |= uint32_t(1) << e;
    return pages;
}
