// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "pack/pack_archive.h"

// Repacking an archive like its original: the original's shape, with the
// files of a tree it was extracted to, and edited in, as its entries' content.

struct repack_options {
    bool drop_missing = false; // an entry with no file in the tree is left out
    bool add_new = false;      // a file with no entry is added after the original's
    bool recompress = false;   // a changed entry is packed as a new file is
    bool dry_run = false;      // nothing is written
};

struct repack_report {
    pack_report pack; // its error, warnings and sizes
    // One line per entry changed, added or dropped: "changed NAME", ...
    std::vector<std::string> lines;
    uint64_t kept = 0;
    uint64_t changed = 0;
    uint64_t added = 0;
    uint64_t dropped = 0;
};

// Writes `archive_path` from the archive at `original_path` and the tree at
// `dir`. Each entry is kept, data and all, where the file its name is
// extracted to holds its content (its size, CRC-32, then every byte), and
// encoded again from that file where it changed, at `options`' level; a
// stored entry stays stored and a compressed one compressed unless
// `recompress`. An entry that extraction leaves no file for (a refused name,
// a directory, an earlier entry of the same name) is kept as it is. The
// original's structure must be whole, and so must every entry kept. The same
// temporary file and rename as pack_archive; `archive_path` may be
// `original_path`.
repack_report repack_archive(const std::string& original_path, const std::string& archive_path,
                             const std::string& dir, const pack_options& options,
                             const repack_options& repack);
