// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "extract/disk/name_set.h"

// The names a run has written files at, to tell when a later entry replaces
// one of them. Two names count as one where the host makes them one file:
// '/' and '\' alike (the writer splits at '\', the file system at '/'),
// and letters of either case on a host whose names ignore case.
struct written_names {
    name_set names; // folded, with no value
};

// Adds `name`; true when the set already held it. Memory that cannot be had
// leaves the name out: only a note is lost.
bool note_written(written_names* names, const char* name);
void release_written_names(written_names* names);
