// SPDX-License-Identifier: MIT
// Writes an archive that claims far more than it holds, for bench/peak_rss.py:
// one compressed entry whose single block's header claims DECODED bytes
// (default 4,290,000,000) over a payload of PAYLOAD bytes (default 66 MB)
// that the decoder rejects at its first item, a match with no history behind
// it. What a run of unchunk costs on it is the memory it commits on the
// header's word alone.
//
//   hostile_archive OUT [PAYLOAD [DECODED]]

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/archive_format.h"
#include "common/block_format.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/block_bytes.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: hostile_archive OUT [PAYLOAD [DECODED]]\n");
        return 2;
    }
    const size_t payload_size = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 66'000'000;
    const uint32_t decoded =
        argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)) : 4'290'000'000u;
    // Every control bit set: the first item is a match, which nothing
    // decoded yet can back.
    const bytes payload(payload_size, 0xFF);
    const bytes block = long_block(BLOCK_FLAG_COMPRESSED, payload, decoded);
    const bytes archive =
        cat({chunk(CHUNK_TYPE_DATA, block),
             file_table({{1, CHUNK_HEADER_SIZE, decoded, static_cast<uint32_t>(block.size()),
                          "claims-gigabytes"}})});
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    return out.good() ? 0 : 1;
}
