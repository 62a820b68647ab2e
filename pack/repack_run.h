// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "extract/entry_content.h"
#include "pack/entry_files.h"
#include "pack/load_file.h"
#include "pack/original_archive.h"
#include "pack/repack_archive.h"
#include "pack/repack_write.h"
#include "pack/temp_file.h"

// One repacking as it goes, shared by its two files: repack_archive.cpp runs
// it (the original mapped, the tree listed, the archive written and put in
// place), repack_fates.cpp decides what becomes of each entry and words it.

struct repack_run {
    const std::string& original_path;
    const std::string& archive_path;
    const std::string& dir;
    const pack_options& options;
    const repack_options& repack;
    std::span<const uint8_t> bytes = {};
    file_identity original_identity{};
    bool original_identified = false;
    repack_report report = {};
    original_archive original = {};
    std::vector<tree_file> files = {};
    tree_match match = {};
    std::vector<entry_fate> fates = {};
    std::vector<size_t> added_files = {}; // in the tree's files
    std::vector<added_entry> added = {};
    content_room room = start_content_room(true);
    input_directory input = {};
    temp_file temp = {};
    bool written = false;
    pack_progress progress = {};
    // What the steps use while they read the original, here rather than in
    // their frames: a fault, should the original shrink, jumps out of those.
    std::vector<std::string> missing = {};
    std::vector<std::string> unknown = {};
    std::vector<std::string> damaged = {};
    file_content content = {};
    std::optional<repack_plan> plan = {};
    repack_writing* writing = nullptr;
};

pack_error& error_of(repack_run& r);

// Progress goes twice through its files: the entries compared with the
// tree's files, then the files encoded, those that changed and those added.
void start_progress(repack_run& r, uint64_t files, uint64_t bytes);
void step_progress(repack_run& r, uint64_t bytes);

// Reads `file` whole; false with the run's error set.
bool load(repack_run& r, const tree_file& file, file_content* content);

// Every entry has its file and every file its entry, unless asked otherwise;
// false with the run's error set, which names them.
bool check_match(repack_run& r);
// What becomes of each entry: kept, changed or dropped; false when the
// original is damaged where the tree does not replace it.
bool decide_fates(repack_run& r);
// The stored names of the files added; false when one cannot be stored.
bool name_added(repack_run& r);
// The report's lines and counts.
void tell(repack_run& r);
