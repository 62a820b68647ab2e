// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// A set of names, each with a value of a fixed size beside it: the names a
// run has written, the directories it has made. Names come from the archive,
// so whoever wrote it chooses them; a hash table with a fixed hash lets them
// choose names that all fall in one place, and every lookup then walks all of
// them. An AVL tree ordered by the names' bytes costs what its height costs,
// at most about 1.44 log2(count) comparisons of two names, whatever the names
// are, and needs neither a hash nor a random seed to key one with.
struct name_node {
    name_node* below[2]; // the lesser names, the greater ones
    int height;          // of the subtree under this node, 1 for a leaf
    // Followed by the value (aligned as malloc aligns), then the name.
};

struct name_set {
    name_node* root = nullptr;
    size_t count = 0;
    size_t value_size = 0; // bytes of each name's value
};

// The value of `name`, made (zero-filled) when the set had no such name;
// `*added` tells which. Null, and the set unchanged, when the memory for a new
// name cannot be had.
void* add_name(name_set* set, const char* name, bool* added);
// The value of `name`, or null when the set has no such name.
void* find_name(const name_set* set, const char* name);
// Frees every name; the set is empty after, with its value size kept.
void release_names(name_set* set);
