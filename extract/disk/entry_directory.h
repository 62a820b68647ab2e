// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/archive_format.h"
#include "extract/disk/made_directories.h"
#include "extract/name_components.h"
#include "host/host.h"

// The directory an entry's file goes in, reached one component at a time
// through directories held open, never by a path that could be changed
// between the check and the use. Missing components are made on the way,
// as the name's separators ask. A directory this run made is taken only if it
// still is that directory: a link or another directory put in its place
// refuses the entry. Links that stood on the way before the run are followed.

// One held component of the last entry's directory.
struct directory_level {
    host_directory dir;
    file_identity identity;
    bool made;  // by this run: never reached through a link
    size_t end; // where its component ends in the path
};

// A name of at most NAME_CHARS_MAX characters, bytes or decoded, has at most
// this many components before its last, each at least one character and a
// separator.
constexpr size_t DIRECTORY_LEVELS_MAX = NAME_BUFFER_SIZE / 2;

// Room for the path of the directory a run writes in, where the host takes
// paths whole (see set_entry_root), its separator included.
constexpr size_t ROOT_PREFIX_MAX = 1024;

// A run's memory: the directories it made, and the last entry's directory,
// held, so that the next entry in it pays one query per component, as a
// lookup by path would.
struct entry_directories {
    // The directory the names start from: the current one unless
    // set_entry_root gave another. Never closed here.
    host_directory root = current_directory();
    // The bytes of `path` before the name's first component: the root's
    // path, on a host that opens by path; 0 on one that opens in `root`.
    size_t root_length = 0;
    made_directories made;
    size_t levels = 0;
    directory_level level[DIRECTORY_LEVELS_MAX];
    // The host path of the last entry: the root's prefix, its directory's
    // components, each separated by the host's separator, then its file's
    // name.
    char path[ROOT_PREFIX_MAX + NAME_TEXT_BUFFER_SIZE];
};

// Has the run's names start from `root`, held open by the caller for the
// run, rather than the current directory, so that a caller that writes in
// a directory of its own need not change the process's. `prefix` is the
// way to it from the current directory for a host that opens by path (its
// calls ignore `root`), ending in a separator; "" for one that opens in the
// held directory. False when the prefix does not fit. Set before the first
// entry.
bool set_entry_root(entry_directories* directories, host_directory root, const char* prefix);

// Opens the directory for `name`'s file. On success `*dir` holds it (or is
// the root), `directories->path` is the file's host path and
// `*leaf` where the file's own name begins in it, as the host's *_at calls
// take them. False when a component cannot be made or opened, or when one
// that this run made is no longer the directory it made.
bool open_entry_directory(entry_directories* directories, const char* name, host_directory* dir,
                          size_t* leaf);

// The path open_entry_directory gives `name`'s file, from the directory the
// run writes in, without opening anything: the components as it splits them,
// empty and "." ones dropped, joined by HOST_SEPARATOR. `*leaf` is where the
// file's own name begins. False when the name leaves no file's name (it ends
// with a separator, or its last component is "."), or is too long. The
// packer finds an entry's file in an extracted tree by it.
bool entry_path(const char* name, char path[NAME_TEXT_BUFFER_SIZE], size_t* leaf);

// Closes what the run holds and forgets what it made.
void end_directory_run(entry_directories* directories);
