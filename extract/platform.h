// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/host_file.h"
#include "extract/safe_name.h"

// The few host services the extractor needs, in the shape the walk and the
// writer expect of them. This is the only file set that talks to the OS; each
// host has its own implementation behind these declarations. Writing and
// closing an output file are write_all and close_file of common/host_file.h,
// shared with the packer.

// A read-only view of a whole file, with what it takes to undo it.
struct mapped_file {
    host_file file;
    // The object between file and view on hosts that have one (a file mapping
    // on Windows); unused where the view is made from the file directly.
    intptr_t mapping = 0;
    const uint8_t* view = nullptr;
    uint64_t size = 0;
};

// Opens, sizes and maps `path` read-only. Fails for anything but a non-empty
// regular file below `size_limit` bytes that can be mapped; on failure nothing
// is left open.
bool map_read_only(const char* path, uint64_t size_limit, mapped_file* file);
// Unmaps the view, then closes the file: the reverse of their creation.
void unmap_read_only(mapped_file* file);

// Asks that the whole huge pages inside [p, p + n) be backed by huge pages
// when first touched: a large output buffer then costs a fault per 2 MiB
// rather than one per 4 KiB. Only advice; nothing fails if it is not taken.
void advise_huge_pages(void* p, size_t n);
// Has the host back [p, p + n) with writable memory now, in one call, rather
// than by a fault per page on first touch, where the host can (Linux 5.14 and
// later). Only a hint: on failure the pages are faulted in as they are
// touched.
void prefault_for_writing(void* p, size_t n);

// Whether the standard output is a terminal, which wants its lines at once.
bool standard_output_is_terminal();
// Has the standard output pass the listing's bytes as they are, where the
// C library would otherwise turn each "\n" into "\r\n" (Windows).
void set_standard_output_binary();

// How the host names files, each its host layer's own choice: the rules a
// name must pass to be written here; the separator each backslash of a name
// becomes in the host path; and whether a '/' of a name splits it into
// directories as a backslash does (Windows reads both as separators, so "a/b"
// lands where "a\b" does).
extern const name_rules HOST_NAME_RULES;
extern const char HOST_SEPARATOR;
extern const bool HOST_SPLITS_NAMES_AT_SLASH;

// What stands at `path`: unknown when it cannot be queried for whatever
// reason, which the writer takes as nothing there.
enum class path_kind { unknown, directory, other };
path_kind query_path_kind(const char* path);

enum class make_directory_result { created, already_exists, failed };
// Makes one directory with the default permissions; its parent must exist.
// An existing object of that name, directory or not, is already_exists.
make_directory_result make_directory(const char* path);

// Opens `path` for writing, creating it or cutting it to length 0.
bool open_for_overwrite(const char* path, host_file* file);
