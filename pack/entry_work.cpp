// SPDX-License-Identifier: MIT
#include "pack/entry_work.h"

#include "common/crc32.h"

void pack_entry(entry_work* work, const pack_options& options) {
    const std::span<const uint8_t> content = work->content.bytes();
    work->crc = crc32_ieee(content);
    work->packing_done = true;
    // A stored entry or empty content leaves `packed` empty; the crc is set either way.
    if (options.store || content.empty()) return;
    encode_stream_if_smaller(content, options.encode, work->packed);
}
