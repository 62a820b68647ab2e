// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The names a run has written files at, to tell when a later entry replaces
// one of them. Two names count as one where the host makes them one file:
// '/' and '\' alike (the writer splits at '\', the file system at '/'),
// and letters of either case on a host whose names ignore case.
struct written_names {
    char** slots = nullptr; // open addressing; nullptr is a free slot
    size_t capacity = 0;    // a power of two, or 0
    size_t count = 0;
};

// Adds `name`; true when the set already held it. Memory that cannot be had
// leaves the name out: only a note is lost.
bool note_written(written_names* names, const char* name);
void release_written_names(written_names* names);
