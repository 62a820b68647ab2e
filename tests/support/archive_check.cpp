// SPDX-License-Identifier: MIT
#include "tests/support/archive_check.h"

#include "common/archive_reader.h"

namespace {

std::string at_byte(uint32_t at) {
    // Gives a prefix such as "at byte 40: " for each breach line.
    return "at byte " + std::to_string(at) + ": ";
}

} // namespace

checked_archive check_archive(std::span<const uint8_t> image) {
    checked_archive checked;
    archive_reader reader = start_reading(image.data(), static_cast<uint32_t>(image.size()));
    archive_entry entry;
    reader_step step;
    // Each entry the reader hands over is recorded before it is checked, so a breach never hides
    // it. The loop ends on the first step that is not an entry.
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry) {
        const file_entry& h = entry.header;
        checked.entries.push_back(
            {h.crc, h.data_offset, h.unpacked_length, h.packed_length, entry.name});
        // What the reader lets through but a careful writer never writes.
        const std::string at = at_byte(entry.offset);
        if (h.name_length == 0)
            checked.breaches.push_back(at + "a name length of 0 leaves no terminator");
        uint8_t plain[NAME_BUFFER_SIZE];
        // Running scramble_name with the entry's key brings back the stored bytes as plain text,
        // padding and terminator included.
        scramble_name(entry.stored_name.data(), h.name_length, name_key(h.crc), plain);
        // Scans every byte but the last: "ab\0cd" stored with its terminator, length 6, trips here
        // at index 2.
        for (uint32_t i = 0; i + 1 < h.name_length; ++i)
            if (plain[i] == 0) {
                checked.breaches.push_back(at + "a name with a zero before its terminator");
                break;
            }
        // The guard keeps name_length - 1 from wrapping to 0xFFFFFFFF when the length is 0.
        if (h.name_length > 0 && plain[h.name_length - 1] != 0)
            checked.breaches.push_back(at + "a name without its terminator");
        if (!entry.data_in_archive)
            checked.breaches.push_back(at + "the data of '" + checked.entries.back().name +
                                       "' runs past the archive's end");
    }
    // Reaching the archive's end adds nothing. Only damage adds a line, placed at the reader's
    // cursor.
    if (step == reader_step::damaged)
        checked.breaches.push_back(at_byte(reader.cursor) + archive_damage_text(reader.damage));
    return checked;
}
