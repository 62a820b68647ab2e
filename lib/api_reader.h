// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/name_encoding.h"
#include "common/archive_reader.h"
#include "extract/disk/write_output_file.h"
#include "extract/entry_content.h"
#include "extract/entry_name.h"
#include "extract/entry_result.h"
#include "host/host.h"
#include "unchunk.h"

// A reader as the calls of api_read.cpp and api_extract.cpp share it. All
// that a call holds while it reads the archive lives here, not in the frames
// a fault in a shrinking mapping jumps out of: the content's room, the disk
// writer with its held directories and the file it has in flight.
struct unchunk_reader {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    bool mapped = false;
    mapped_file file;
    // The mapped archive's file, which an entry is never written over.
    bool identified = false;
    file_identity identity{};
    const name_encoding* encoding = nullptr;
    archive_reader reading;
    // The entry last handed out, its name as the extractor reads it, and
    // what the caller sees of it.
    bool has_current = false;
    archive_entry current{};
    entry_name name{};
    unchunk_entry entry{};
    content_room room;
    // Once the file shrank, nothing more of it is read.
    bool shrank = false;
    disk_writer writer;
    char host_error[256] = "";
};

// Runs fn(call) over the reader's archive, catching a fault of its file
// shrinking meanwhile: false then, and every later reading of it says so.
bool run_reading(unchunk_reader* reader, void (*fn)(void* call), void* call);

// The status of a reading stopped by the structure's damage.
int damage_status(archive_damage damage);
// The status of an entry's content: ok, outside, damaged, short, a checksum
// mismatch, or a want of memory.
int content_status(entry_result result);

// Whether `entry` is the one the reader handed out last, the only one whose
// content it can still reach.
inline bool is_current(const unchunk_reader* reader, const unchunk_entry* entry) {
    return reader != nullptr && entry != nullptr && reader->has_current && entry == &reader->entry;
}

// The next entry into reader->entry: UNCHUNK_OK, UNCHUNK_END or the damage.
// Reads the archive: inside run_reading.
int step_to_next_entry(unchunk_reader* reader);

// Starts the reading again from the archive's first entry.
void rewind_reader(unchunk_reader* reader);
