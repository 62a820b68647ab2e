// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "host/host.h"

// The directories a run has made, each by the path that reached it and the
// identity it had when made. A name the run made that later leads elsewhere
// (a link put in its place, another directory moved there) is how a run gets
// tricked into writing outside its tree; the identity tells it apart.
struct made_directory {
    char* path;
    file_identity identity;
};

struct made_directories {
    made_directory* slots = nullptr; // open addressing; a null path is free
    size_t capacity = 0;             // a power of two, or 0
    size_t count = 0;
};

// False when the memory for it cannot be had.
bool remember_made(made_directories* made, const char* path, const file_identity& identity);
// The identity the run's directory at `path` had when made, or null when the
// run made none there.
const file_identity* find_made(const made_directories* made, const char* path);
void forget_made(made_directories* made);
