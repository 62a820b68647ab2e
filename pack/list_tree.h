// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/name_encoding.h"
#include "host/host.h"
#include "pack/pack_error.h"

struct tree_file {
    std::string path; // host path, for opening
    std::string name; // relative to the tree's root, components joined by '\'
    uint64_t size;    // when the listing met it; the read finds the truth
    // What the listing saw, which the read insists on: the file, and the
    // directory that holds it, whose path is `path` up to `base_name_at`.
    file_identity identity;
    file_identity directory_identity;
    size_t base_name_at;
};

// `path` as the host's file system tells it apart from others (file_system_key);
// empty when it has no key, which matches nothing.
std::string file_key(const std::string& path);

// Follows the path of a file or directory that was replaced by something
// else, or moved, between the listing's look at it and its opening.
constexpr char REPLACED_WARNING[] = ": replaced while being packed; skipped";

// A file the listing passes over, whatever path leads to it in the tree.
// `warning`, when not empty, follows the file's path in a warning: passing it
// over leaves out a file the user did not ask to leave out. Met under its own
// name, `own_name` in the directory `own_directory`, it is passed over
// without a word.
struct excluded_file {
    file_identity identity;
    std::string warning;
    std::string own_name; // empty: none
    file_identity own_directory{};
};

struct tree_listing {
    std::vector<std::string> warnings; // one line per thing skipped
    pack_error error;                  // none when the listing succeeded
};

// Hands every regular file under `root` to `on_file`, depth first, each
// directory's entries in byte order of their names, until `on_file` returns
// false. Symbolic links and special files are skipped with a warning, and so
// is a directory below `root` that holds nothing at all. A directory that
// cannot be read, or a name that holds a backslash (the archive's
// separator), is an error. Each directory is read through a descriptor
// opened relative to its parent: one replaced by a link or anything else
// after it was looked at is skipped with a warning, never followed. A file whose identity is in
// `excluded`, such as the archive being written, is passed over. A directory
// whose name is too long to store, in `encoding` (null: as listed), is an
// error before it is opened, and so is one of that length as listed that
// `encoding` cannot hold.
tree_listing list_tree(const std::string& root, const std::vector<excluded_file>& excluded,
                       const name_encoding* encoding,
                       const std::function<bool(tree_file&&)>& on_file);
