// SPDX-License-Identifier: MIT
#include "extract/disk/made_directories.h"

#include <cstring>

// `added` is not checked: for a path that is already there, add_name gives back the existing node,
// and its identity is overwritten.
bool remember_made(made_directories* made, const char* path, const file_identity& identity) {
    bool added = false;
    void* const value = add_name(&made->paths, path, &added);
    if (value == nullptr) return false;
    std::memcpy(value, &identity, sizeof identity);
    return true;
}

const file_identity* find_made(const made_directories* made, const char* path) {
    return static_cast<const file_identity*>(find_name(&made->paths, path));
}

// Frees every node and leaves an empty set that can be used again.
void forget_made(made_directories* made) {
    release_names(&made->paths);
}
