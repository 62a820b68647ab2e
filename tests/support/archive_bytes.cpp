// SPDX-License-Identifier: MIT
#include "tests/support/archive_bytes.h"

#include "common/archive_codec.h"

bytes chunk(uint32_t type, const bytes& payload) {
    bytes out;
    append_chunk(out, type, payload);
    return out;
}

void set_chunk_length(bytes& archive, size_t chunk_at, uint32_t length) {
    archive.at(chunk_at + CHUNK_HEADER_SIZE - 1); // throws for a header cut short
    // Only the length field is rewritten, and type and payload stay as they are, so the header can
    // claim more or fewer bytes than actually follow it.
    chunk_header header = read_chunk_header(&archive.at(chunk_at));
    header.length = length;
    write_chunk_header(&archive.at(chunk_at), header);
}

bytes entry_bytes(const entry_fields& e) {
    bytes plain(e.name.begin(), e.name.end());
    plain.push_back(0);
    // A negative name_length stores the name and one terminator. Otherwise the resize cuts or
    // zero-pads: "abcd" with 4 keeps no terminator, and with 8 it gets four zeros.
    const uint32_t name_length = e.name_length < 0 ? static_cast<uint32_t>(plain.size())
                                                   : static_cast<uint32_t>(e.name_length);
    plain.resize(name_length, 0);
    bytes out(FILE_ENTRY_HEADER_SIZE + name_length);
    write_file_entry(out.data(),
                     {e.crc, e.data_offset, e.unpacked_length, e.packed_length, name_length});
    // The name goes into the bytes after the header, scrambled with the key that name_key derives
    // from the entry's crc.
    scramble_name(plain.data(), name_length, name_key(e.crc), out.data() + FILE_ENTRY_HEADER_SIZE);
    return out;
}

bytes file_table(const std::vector<entry_fields>& entries) {
    bytes payload;
    for (const entry_fields& e : entries) {
        const bytes b = entry_bytes(e);
        payload.insert(payload.end(), b.begin(), b.end());
    }
    // The entries sit back to back with nothing between them, inside one file table chunk.
    return chunk(CHUNK_TYPE_FILE_TABLE, payload);
}
