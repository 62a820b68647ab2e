// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/name_encoding.h"
#include "common/archive_reader.h"
#include "pack/list_tree.h"

// Which file of an extracted tree each entry of its archive became: the one
// at the path the extractor writes the entry's name to, by the same rules
// (the name's bytes, or decoded from an encoding; refused where the
// extractor refuses it), told apart as the host's file system tells names
// apart.

enum class entry_role : unsigned char {
    compared,    // the last entry at its path, and the tree has a file there
    missing,     // the last entry at its path, and the tree has none
    superseded,  // a later entry has its path: extraction leaves that one there
    not_written, // extraction writes no file for its name
};

struct entry_place {
    entry_role role;
    size_t file;      // of a compared entry, its index in the tree's files
    std::string text; // the name as the run reads it, for messages
};

struct tree_match {
    std::vector<entry_place> places; // one per entry, in archive order
    std::vector<size_t> new_files;   // the tree's files no entry leads to, in their order
};

tree_match match_entries(const std::vector<archive_entry>& entries,
                         const std::vector<tree_file>& files, const name_encoding* encoding);
