// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "host/host.h"

// The step of writing an entry that failed.
enum class write_step {
    create,  // its directories, or its file
    write,   // its content into the file made for it
    replace, // the new file's rename over the one that stood there
};

// Why the writer could not put the entry `name` on disk, in words for a
// message ("not a directory: a\b", "cannot create: Permission denied",
// "cannot write: No space left on device"). A failure to create is explained
// by looking at what stands on the name's path afterwards. `error_text` is
// the host's error of the failed step; `archive`, when not null, the archive
// being read, which the writer spares. Writes at most `size` bytes, the
// terminator included.
void explain_write_failure(const char* name, write_step step, const char* error_text,
                           const file_identity* archive, char* out, size_t size);
