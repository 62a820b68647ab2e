// SPDX-License-Identifier: MIT
#include <cstdio>

#include "extract/entry_modes.h"

// Decodes the content only as far as its checksum; a failed decoding reports its own result and
// words, and a mismatch writes both values in hex, the header's first.
entry_result test_entry(content_room* room, const archive_entry& entry, char* reason) {
    uint32_t crc = 0;
    const entry_result result = content_crc(room, entry, &crc);
    if (result != entry_result::ok) {
        std::snprintf(reason, REASON_SIZE, "%s", content_reason(result));
        return result;
    }
    if (crc == entry.header.crc) return entry_result::ok;
    std::snprintf(reason, REASON_SIZE, "checksum mismatch (stored 0x%08x, content 0x%08x)",
                  entry.header.crc, crc);
    return entry_result::checksum_mismatch;
}
