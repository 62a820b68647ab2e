// SPDX-License-Identifier: MIT
#include "tests/support/block_bytes.h"

#include <stdexcept>

#include "common/block_format.h"

// Both sizes must fit the one byte each that a short header gives them. The check is on
// stored_size, which already counts the header, so the payload may be at most the field limit less
// the header size.
bytes short_block(uint8_t flags, const bytes& payload, uint32_t decoded_size) {
    const size_t stored_size = SHORT_BLOCK_HEADER_SIZE + payload.size();
    if (stored_size > SHORT_BLOCK_FIELD_MAX || decoded_size > SHORT_BLOCK_FIELD_MAX)
        throw std::invalid_argument("short_block: a size past a short header's byte");
    // The header is three bytes: flags, stored size, then decoded size.
    bytes out = {static_cast<uint8_t>(flags & ~BLOCK_FLAG_LONG_HEADER),
                 static_cast<uint8_t>(stored_size), static_cast<uint8_t>(decoded_size)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bytes long_block(uint8_t flags, const bytes& payload, uint32_t decoded_size) {
    bytes out = {static_cast<uint8_t>(flags | BLOCK_FLAG_LONG_HEADER)};
    // stored_size counts the header as well as the payload, so a reader that skips stored_size
    // bytes lands on the next block.
    put_u32(out, static_cast<uint32_t>(LONG_BLOCK_HEADER_SIZE + payload.size()));
    put_u32(out, decoded_size);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bytes stored_block(const bytes& content) {
    // A stored block's payload is its content, so the declared decoded size is the content's
    // length.
    return long_block(0, content, static_cast<uint32_t>(content.size()));
}

bytes compressed_block(const std::vector<payload_item>& items, uint32_t decoded_size) {
    // decoded_size is taken as given and not worked out from the items, so a test can declare a
    // size the items do not produce.
    return long_block(BLOCK_FLAG_COMPRESSED, encode_payload(items), decoded_size);
}
