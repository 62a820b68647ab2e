// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "extract/disk/name_set.h"
#include "host/host.h"

// The directories a run has made, each by the path that reached it and the
// identity it had when made. A name the run made that later leads elsewhere
// (a link put in its place, another directory moved there) is how a run gets
// tricked into writing outside its tree; the identity tells it apart.
struct made_directories {
    name_set paths{nullptr, 0, sizeof(file_identity)}; // each with its identity
};

// False when the memory for it cannot be had.
bool remember_made(made_directories* made, const char* path, const file_identity& identity);
// The identity the run's directory at `path` had when made, or null when the
// run made none there.
const file_identity* find_made(const made_directories* made, const char* path);
void forget_made(made_directories* made);
