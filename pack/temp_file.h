// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "pack/pack_error.h"

// The archive is written to a temporary file beside it and renamed into
// place only when complete, so that no half-written archive is ever found
// under its name. An interrupt meanwhile removes the temporary file.
struct temp_file {
    std::string path;
    host_file file;
    bool open = false;
    bool removed_on_interrupt = false; // the process's interrupt handler knows it
};

// Creates the temporary file beside `archive_path`, removed on an interrupt,
// with the permissions, owner and group of the archive it replaces as far as
// they can be given (see copy_owner_and_mode).
// A library leaves the process's signals to the program it is part of
// (`on_interrupt` false): there the file is removed when the writer is let
// go of, not on an interrupt.
bool make_temp_beside(const std::string& archive_path, temp_file* temp, pack_error* error,
                      bool on_interrupt = true);

// Removes the temporary file; an interrupt from here on has nothing to remove.
void discard(temp_file* temp);

// Puts the finished archive in place: its data on the disk, then the rename,
// then the directory's entry on the disk. On failure the temporary file is
// discarded. A directory that cannot be synced is only a warning: the
// archive is in place.
bool commit(temp_file* temp, const std::string& archive_path, pack_error* error,
            std::vector<std::string>* warnings);
