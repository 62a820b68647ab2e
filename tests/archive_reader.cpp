// SPDX-License-Identifier: MIT
#include "tests/archive_reader.h"

#include "common/archive_format.h"
#include "common/u32le.h"

namespace {

// Walks an image chunk by chunk, gathering the entries of file-table chunks and one line per
// breach. The reading stops at a breach that leaves no frame to go on from.
struct reader {
    std::span<const uint8_t> image;
    archive_listing listing;

    void problem(size_t at, const std::string& what) {
        listing.problems.push_back("at byte " + std::to_string(at) + ": " + what);
    }

    // Reads a little-endian 32-bit value. Every caller first checks that the bytes it reads fit
    // before `end` or the image's size.
    uint32_t u32(size_t at) const { return read_u32le(image.data() + at); }

    // One file table's payload, [at, end).
    void file_table(size_t at, size_t end) {
        // An empty payload is only flagged; the loop below then simply doesn't run.
        if (at == end) problem(at, "a file table chunk holds no entry");
        while (at < end) {
            if (end - at < FILE_ENTRY_HEADER_SIZE) {
                problem(at, "an entry header runs past its chunk");
                return;
            }
            archive_entry e{u32(at + ENTRY_CRC_OFFSET),
                            u32(at + ENTRY_DATA_OFFSET_OFFSET),
                            u32(at + ENTRY_UNPACKED_LENGTH_OFFSET),
                            u32(at + ENTRY_PACKED_LENGTH_OFFSET),
                            {}};
            const uint32_t name_length = u32(at + ENTRY_NAME_LENGTH_OFFSET);
            const size_t entry_at = at;
            at += FILE_ENTRY_HEADER_SIZE;
            // The check is made against the bytes left after the header, which are known to be in
            // range. For example, with 10 bytes left and a name_length of 12, the reading stops
            // here.
            if (name_length > end - at) {
                problem(entry_at, "a name runs past its chunk");
                return;
            }
            // This check and the next only flag the entry; the name is still read and the entry
            // still kept.
            if (name_length == 0) problem(entry_at, "a name length of 0 leaves no terminator");
            if (name_length > NAME_BUFFER_SIZE)
                problem(entry_at, "a name length of " + std::to_string(name_length) +
                                      " is over the name buffer");
            // Each stored name byte is XORed with this key to unscramble it.
            const uint8_t key = static_cast<uint8_t>(e.crc & NAME_KEY_MASK);
            bool ended = false;
            for (uint32_t i = 0; i < name_length; ++i) {
                const char c = static_cast<char>(image[at + i] ^ key);
                const bool last = i + 1 == name_length;
                if (last && c != '\0') problem(entry_at, "a name without its terminator");
                if (!last && c == '\0' && !ended)
                    problem(entry_at, "a name with a zero before its terminator");
                // After the first zero or the last byte, later bytes are still checked but no
                // longer appended. A second early zero isn't flagged again.
                ended = ended || c == '\0' || last;
                if (!ended) e.name += c;
            }
            // Widened to 64 bits so an offset near 2^32 plus a length can't wrap to a small sum
            // that passes.
            if (uint64_t{e.data_offset} + e.packed_length > image.size())
                problem(entry_at, "the data of '" + e.name + "' runs past the archive's end");
            // The next entry starts after all name_length stored bytes, wherever the terminator
            // fell.
            at += name_length;
            listing.entries.push_back(std::move(e));
        }
    }

    void walk() {
        size_t at = 0;
        while (at < image.size()) {
            if (image.size() - at < CHUNK_HEADER_SIZE) {
                problem(at, "a chunk header runs past the archive's end");
                return;
            }
            const uint32_t type = u32(at + CHUNK_TYPE_OFFSET);
            const uint32_t length = u32(at + CHUNK_LENGTH_OFFSET);
            const size_t payload = at + CHUNK_HEADER_SIZE;
            // Compared with the bytes left after the header, not with payload + length, so a
            // length of 0xFFFFFFFF cannot wrap.
            if (length > image.size() - payload) {
                problem(at, "a chunk runs past the archive's end");
                return;
            }
            // Chunks of any other type are skipped whole, without looking inside.
            if (type == CHUNK_TYPE_FILE_TABLE) file_table(payload, payload + length);
            at = payload + length;
        }
    }
};

} // namespace

archive_listing read_archive(std::span<const uint8_t> image) {
    reader r{image, {}};
    r.walk();
    return std::move(r.listing);
}
