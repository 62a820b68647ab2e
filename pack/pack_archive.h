#pragma once

#include <string>
#include <vector>

#include "compress/encode_stream.h"

struct pack_options {
    bool store = false; // every entry stored, nothing compressed
    encode_options encode;
};

struct pack_report {
    std::vector<std::string> warnings; // things skipped, one line each
    std::string error;                 // empty on success
};

// Packs every regular file under `dir` into a new archive at `archive_path`:
// one data chunk with the entries' bytes, then one file table chunk. The
// archive is written to a temporary file beside `archive_path` and renamed
// into place only when complete; on error no file is left behind and the
// error names the file at fault.
pack_report pack_archive(const std::string& archive_path, const std::string& dir,
                         const pack_options& options);
