// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "host/host.h"

// Why the writer could not put the entry `name` on disk, in words for a
// message ("not a directory: a\b", "cannot create: Permission denied"),
// found by looking at what stands on the name's path afterwards.
// `error_text` is the host's error of the failed write; `archive`, when not
// null, the archive being read, which the writer spares. Writes at most
// `size` bytes, the terminator included.
void explain_write_failure(const char* name, const char* error_text, const file_identity* archive,
                           char* out, size_t size);
