// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/host_file.h"

// The few host services the packer needs. This is the only file set of the
// packer that talks to the OS; each host has its own implementation behind
// these declarations. Writing all of a buffer and closing a file are
// write_all and close_file of common/host_file.h, shared with the extractor.

// Why the host call just made here failed, in words for a message. Ask before
// making another host call.
std::string last_error_text();

// Which file a path leads to: two paths with equal identities name the same
// file. The volume (a device number, a volume serial number) and the file's
// number on it (an inode number, a file index).
struct file_identity {
    uint64_t volume;
    uint64_t file_index;
};

enum class path_type { directory, regular_file, symbolic_link, other };

struct path_info {
    path_type type;
    file_identity identity;
    uint64_t size; // of a regular file, when it was asked
};

// What `path` leads to, following symbolic links.
bool query_path(const std::string& path, path_info& info);
// What stands at `path` itself: a symbolic link there is reported as one.
bool query_path_itself(const std::string& path, path_info& info);

// Appends the names in the directory at `path`, without "." and "..", in the
// order the host gives them.
bool list_directory(const std::string& path, std::vector<std::string>& names);

bool open_for_reading(const std::string& path, host_file& file);
bool query_file_size(host_file file, uint64_t& size);
bool query_file_identity(host_file file, file_identity& identity);
// Reads at most `count` bytes into `bytes`, retrying interrupted reads;
// `got` is 0 only at the end of the file.
bool read_some(host_file file, uint8_t* bytes, size_t count, size_t& got);

// Creates a new file whose name is `prefix` followed by characters that make
// it unique, with the permissions a new file gets by default, open for
// writing; `path` receives its name.
bool create_unique_file(const std::string& prefix, std::string& path, host_file& file);
// Writes `count` bytes at `offset` in one request; false unless all of them
// were written.
bool write_at(host_file file, uint64_t offset, const uint8_t* bytes, size_t count);
// Gives `from` the name `to`, replacing any file of that name in one step.
bool replace_file(const std::string& from, const std::string& to);
// Removes the file at `path`, if it can.
void remove_file(const std::string& path);

// Maps `size` bytes (at least 1) of a file open for reading, read-only;
// `bytes` receives the first. The file must not shrink while it is mapped.
bool map_for_reading(host_file file, uint64_t size, const uint8_t*& bytes);
void unmap(const uint8_t* bytes, uint64_t size);

// Waits until the file's data has reached the disk.
bool sync_file(host_file file);
// Waits until the directory holding `path` has its entries on the disk, so
// that a rename into it outlives a crash. Hosts without the need do nothing.
bool sync_directory_of(const std::string& path);

// On an interrupt or a termination request, removes the file at `path`,
// open as `file`, and exits with 128 plus the signal's number (130 for an
// interrupt, 143 for a termination); an empty path stops the removal. Only
// one path is kept at a time.
void remove_on_interrupt(const std::string& path, host_file file);

// Whether standard error is an interactive terminal, and its width in
// columns (80 when unknown).
bool standard_error_is_terminal();
uint32_t terminal_columns();
// Writes `text` to standard error at once, bypassing any buffering.
void write_to_standard_error(const std::string& text);
