// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pack/dedupe.h"
#include "pack/list_tree.h"
#include "pack/load_file.h"
#include "pack/pack_archive.h"
#include "pack/pack_error.h"

// One file on its way into the archive: its content as a worker read it,
// then what the worker made of it.
struct entry_work {
    const tree_file* file = nullptr;
    size_t index = 0;           // in the listing
    uint64_t expected_size = 0; // before it was read, for the window's accounting
    pack_error error;           // why it could not be read
    bool replaced = false;      // not the file the listing saw: skipped
    file_content content;
    content_key key{}; // of the content as read, when dedupe is on
    // A worker leaves the entry uncompressed when an earlier entry has the
    // same hash, for it is most likely a copy; the writer decides.
    bool likely_copy = false;
    // crc and packed are set: pack_entry has run, whether it compressed the
    // content or left it stored.
    bool packing_done = false;
    uint32_t crc = 0;
    std::vector<uint8_t> packed; // the stream, when it is smaller than the content
    bool done = false;           // the worker is through with it
};

// The worker's part of an entry: its crc, and its stream when that is
// smaller than the content. A compressed entry must not have both lengths
// equal, and this rule keeps it so.
void pack_entry(entry_work* work, const pack_options& options);
