// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "host/host.h"

// Writes `count` bytes to the file named by `name`, a backslash-separated path
// relative to the current directory, making the missing directories on the way
// from the shallowest down. An existing file is replaced. True only when the
// file was created and every byte written; directories made before a failure
// stay in place. Each call is a run of its own; disk_sink's writes share one,
// which remembers the directories it made (extract/entry_directory.h).
bool write_output_file(const char* name, const uint8_t* bytes, uint32_t count);

// The same, except that it never removes or writes the file `archive`
// identifies (when not null), the archive being read: an entry whose name
// leads to it is passed over, false, and the archive stays as it is.
bool write_output_file_sparing(const char* name, const uint8_t* bytes, uint32_t count,
                               const file_identity* archive);
