// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "pack/original_archive.h"
#include "pack/pack_archive.h"

// The new archive laid out like its original. Every chunk stays in its place
// and keeps its type: file tables hold the same entries in the same order with
// the same name bytes, and other chunks are copied as they are, except those
// holding entries' data, whose bytes between the data are copied as they are
// and whose data is the entries' new data where it changed. An unchanged
// entry keeps its data's bytes, shared as the original shared them; new data
// of entries that shared a place shares it again where it is equal. Data that
// lay nowhere it can stay (across chunks, or in a file table) goes into a
// data chunk of its own before the last file table. So an archive repacked
// from the tree it was extracted to, unchanged, is the original byte for byte.

enum class entry_fate : unsigned char { kept, changed, dropped };

// An entry's data in the new archive.
struct entry_data {
    uint32_t crc = 0;
    uint32_t unpacked_length = 0;
    std::vector<uint8_t> bytes; // the stream, or the content itself when stored
};

struct added_entry {
    std::string name; // as stored: plain bytes
};

struct repack_plan {
    const original_archive& original;
    std::vector<entry_fate> fates; // one per original entry
    // Added entries go after the original's, in the last file table.
    std::vector<added_entry> added;
    // The new data of changed entry `i`, or of added entry `i`; false, with
    // `error` set, stops the writing.
    std::function<bool(size_t i, entry_data* data, pack_error* error)> changed_data;
    std::function<bool(size_t i, entry_data* data, pack_error* error)> added_data;
};

// What the writing holds while it reads the original, owned by its caller:
// should the original shrink underfoot, the fault that stops the reading
// jumps out of the writing's frames, and what they held would be lost; what
// is held here is let go of by the caller all the same.
struct repack_writing;
repack_writing* start_repack_writing();
void end_repack_writing(repack_writing* writing);

// Writes the archive `plan` describes to `file`, which is empty;
// `archive_path` names it in errors. False with `report->error` set.
bool write_repacked(host_file file, const std::string& archive_path, const repack_plan& plan,
                    repack_writing* writing, pack_report* report);
