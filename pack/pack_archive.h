// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/name_encoding.h"
#include "compress/encode_stream.h"
#include "pack/list_tree.h"
#include "pack/pack_error.h"

// How far the packing has come, for a progress display.
struct pack_progress {
    uint64_t files_done;
    uint64_t files_total;
    uint64_t bytes_done; // input bytes
    uint64_t bytes_total;
    uint64_t archive_bytes; // written so far
};

struct pack_options {
    bool store = false;   // every entry stored, nothing compressed
    bool dedupe = true;   // a file equal to an earlier one shares that one's data
    uint32_t threads = 1; // entries compressed side by side
    encode_options encode;
    // The encoding names are stored in; null: their bytes as the host has them.
    const name_encoding* encoding = nullptr;
    // Stores a name whose encoded bytes a backslash-splitting reader would cut.
    bool allow_5c_trail = false;
    // Called from the packing thread after each entry is written; may be empty.
    std::function<void(const pack_progress&)> on_progress;
    // Called from a worker between opening each file and reading it, with
    // the file's path; may be empty. The tests change the tree underfoot here.
    std::function<void(const std::string& path)> on_opened;
};

struct pack_report {
    std::vector<std::string> warnings; // things skipped, one line each
    pack_error error;                  // none on success
    uint64_t files = 0;                // entries written
    uint64_t input_bytes = 0;
    uint64_t archive_bytes = 0;
    uint64_t shared_files = 0; // entries that share an earlier entry's data
    uint64_t shared_bytes = 0; // input bytes of those entries
};

// Packs every regular file under `dir` into a new archive at `archive_path`:
// one data chunk with the entries' bytes, then one file table chunk. The
// archive is written to a temporary file beside `archive_path` and renamed
// into place only when complete; on error no file is left behind and the
// error names the file at fault. The archive is the same whatever the
// number of threads.
pack_report pack_archive(const std::string& archive_path, const std::string& dir,
                         const pack_options& options);

// The files a walk of the tree passes over when it packs into `archive_path`
// through `temp` (null when nothing is written): the temporary file, and the
// archive it replaces, which is left out with a warning when met under
// another name than its own (a hard link, or the file a link at
// `archive_path` leads to).
std::vector<excluded_file> files_to_skip(const std::string& archive_path, const host_file* temp);

// The file `identity` at `path`, passed over without a word when met under
// that name, with `warning` when met under another.
excluded_file file_to_skip(const std::string& path, const file_identity& identity,
                           const std::string& warning);
