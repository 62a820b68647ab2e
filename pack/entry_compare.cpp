// SPDX-License-Identifier: MIT
#include "pack/entry_compare.h"

#include <cstring>

#include "common/crc32.h"

namespace {

struct compared_blocks {
    std::span<const uint8_t> file;
    size_t at = 0;
    bool equal = true;
};

void compare_block(void* context, const uint8_t* bytes, uint32_t count) {
    compared_blocks& c = *static_cast<compared_blocks*>(context);
    if (!c.equal) return;
    // The size test comes first so memcmp never reads past the file's end. Once a block differs,
    // later blocks are ignored.
    c.equal = count <= c.file.size() - c.at && std::memcmp(c.file.data() + c.at, bytes, count) == 0;
    c.at += count;
}

} // namespace

comparison compare_content(content_room* room, const archive_entry& entry,
                           std::span<const uint8_t> file, entry_result* result) {
    *result = entry_result::ok;
    // Cheap checks come first: a mismatch in size or CRC gives differs without decoding anything.
    if (file.size() != entry.header.unpacked_length || crc32_ieee(file) != entry.header.crc)
        return comparison::differs;
    compared_blocks compared{file};
    *result = streamed_content(room, entry, block_sink{compare_block, &compared});
    if (*result != entry_result::ok) return comparison::damaged;
    // The blocks must cover the file exactly, so a stream that ends short gives differs.
    return compared.equal && compared.at == file.size() ? comparison::same : comparison::differs;
}
