// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The host services both programs use. This is the only code that talks to
// the OS; each host has its own file behind these declarations. One shape for
// all of them: paths are C strings, what a call finds comes back through a
// pointer, and a call that fails returns false (or a failed result) and
// leaves the host's last error for last_error_text to put in words. Nothing
// here takes or gives a C++ library type: the extractor, which needs none,
// then links none, and starts without loading the C++ library.

// How the host names files, each host file's own choice: which system's rules
// a name must pass to be written here; the separator each backslash of a name
// becomes in the host path; and whether a '/' of a name splits it into
// directories as a backslash does (Windows reads both as separators, so "a/b"
// lands where "a\b" does).
enum class host_system { posix, windows };
extern const host_system HOST_SYSTEM;
extern const char HOST_SEPARATOR;
extern const bool HOST_SPLITS_NAMES_AT_SLASH;

// Why the host call just made here failed, in words for a message. Ask before
// making another host call; the words last until the next call.
const char* last_error_text();

// An open file of the host: a descriptor on POSIX, a HANDLE on Windows. Either
// fits in an intptr_t, so no host header reaches the code that only passes the
// file along.
struct host_file {
    intptr_t value = -1;
};

bool open_for_reading(const char* path, host_file* file);
// Creates a new file with the permissions a new file gets by default, open
// for writing. `path` ends in UNIQUE_NAME_PLACEHOLDER, which the call
// replaces with characters that make the name unique.
constexpr char UNIQUE_NAME_PLACEHOLDER[] = "XXXXXX";
bool create_unique_file(char* path, host_file* file);
// Gives `to` the permissions of the file `from_path` leads to, and its owner
// and group as far as this user may give them: the superuser both, another
// user the group if a member of it, else neither. False when nothing is at
// `from_path` or the permissions could not be given. A host whose files take
// their permissions from their directory does nothing.
bool copy_owner_and_mode(const char* from_path, host_file to);

// Reads at most `count` bytes into `bytes`, retrying interrupted reads;
// `got` is 0 only at the end of the file.
bool read_some(host_file file, uint8_t* bytes, size_t count, size_t* got);
// Writes all `count` bytes, repeating short writes.
bool write_all(host_file file, const uint8_t* bytes, size_t count);
// Writes `count` bytes at `offset` in one request; false unless all of them
// were written.
bool write_at(host_file file, uint64_t offset, const uint8_t* bytes, size_t count);
// Waits until the file's data has reached the disk.
bool sync_file(host_file file);
// False if the close reports an error (the data may not have reached the file).
bool close_file(host_file file);

// Which file a path leads to: two paths with equal identities name the same
// file. The volume (a device number, a volume serial number) and the file's
// number on it (an inode number, a file index).
struct file_identity {
    uint64_t volume;
    uint64_t file_index;
};

// Creates `path` as a new file, open for writing, in place of whatever
// non-directory stood there. What stood there is removed first, never
// written: a symbolic link goes, not what it leads to; a hard link's other
// names keep their content; a FIFO is never opened. The file is then created
// exclusively and without following a link, so that nothing put at `path`
// between the two steps is written through: the call fails instead.
// A directory at `path` fails the call. So does `path` leading to the file
// `spare` identifies (when not null), which is left as it is: refused_spare.
enum class replace_result { created, refused_spare, failed };
replace_result create_replacing(const char* path, const file_identity* spare, host_file* file);

inline bool same_file(const file_identity& a, const file_identity& b) {
    return a.volume == b.volume && a.file_index == b.file_index;
}

bool query_file_size(host_file file, uint64_t* size);
bool query_file_identity(host_file file, file_identity* identity);

// A read-only view of a file's first `size` bytes, with what it takes to undo
// it.
struct file_view {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
    // The object between file and view on hosts that have one (a file mapping
    // on Windows); unused where the view is made from the file directly.
    intptr_t mapping = 0;
};

// How a view's pages come in, where the host lets its user choose. populate:
// all of them as the view is made, which costs far less than a fault per page
// for a view that is read whole. sequential: as the reading reaches them, the
// host reading ahead, for a view that is read front to back and only once.
// on_demand: only the pages touched, nothing read ahead or around them, for
// a view of which a few scattered pages are read (a listing reads the file
// tables and none of the data between them).
enum class map_paging { populate, sequential, on_demand };

// Maps the first `size` bytes (at least 1) of a file open for reading,
// read-only. The file must not shrink while it is mapped; it may be closed.
bool map_open_file(host_file file, uint64_t size, map_paging paging, file_view* view);
// Unmaps the view, then lets go of the mapping: the reverse of their creation.
void unmap_view(file_view* view);

// A whole file mapped by path, and the file, open until it is unmapped.
struct mapped_file {
    host_file file;
    file_view view;
};

// Opens, sizes and maps `path` read-only. Fails for anything but a non-empty
// regular file below `size_limit` bytes that can be mapped; on failure nothing
// is left open.
bool map_file(const char* path, uint64_t size_limit, map_paging paging, mapped_file* mapped);
// Unmaps the view, then closes the file: the reverse of their creation.
void unmap_file(mapped_file* mapped);

enum class path_type { directory, regular_file, symbolic_link, other };

struct path_info {
    path_type type;
    file_identity identity;
    uint64_t size; // of a regular file
};

// Whether a query reports what a symbolic link leads to, or the link itself.
enum class links { follow, do_not_follow };

// What stands at `path`, or what it leads to.
bool query_path(const char* path, links how, path_info* info);
// Only whether `path` leads to a directory: one attribute query, where
// query_path on Windows opens the path. The extractor asks this of every
// directory on an entry's path.
bool query_is_directory(const char* path, bool* is_directory);

// Hands each name in the directory at `path`, without "." and "..", to
// `on_name`, in the order the host gives them.
bool list_directory(const char* path, void (*on_name)(void* context, const char* name),
                    void* context);

enum class make_directory_result { created, already_exists, failed };
// Makes one directory with the default permissions; its parent must exist.
// An existing object of that name, directory or not, is already_exists.
make_directory_result make_directory(const char* path);

// Makes `path` the directory that relative paths start from.
bool change_directory(const char* path);

// Gives `from` the name `to`, replacing any file of that name in one step.
bool replace_file(const char* from, const char* to);
// Removes the file at `path`, if it can.
void remove_file(const char* path);
// Waits until the directory holding `path` has its entries on the disk, so
// that a rename into it outlives a crash. Hosts without the need do nothing.
bool sync_directory_of(const char* path);

// On an interrupt or a termination request, removes the file at `path`,
// open as `file`, and exits with 128 plus the signal's number (130 for an
// interrupt, 143 for a termination); an empty path stops the removal. Only
// one path is kept at a time.
void remove_on_interrupt(const char* path, host_file file);

// Asks that the whole huge pages inside [p, p + n) be backed by huge pages
// when first touched: a large output buffer then costs a fault per 2 MiB
// rather than one per 4 KiB. Only advice; nothing fails if it is not taken.
void advise_huge_pages(void* p, size_t n);
// Has the host back [p, p + n) with writable memory now, in one call, rather
// than by a fault per page on first touch, where the host can (Linux 5.14 and
// later). Only a hint: on failure the pages are faulted in as they are
// touched.
void prefault_for_writing(void* p, size_t n);

enum class standard_stream { output, error };

// Whether the stream is an interactive terminal, which wants its lines at
// once and must not be handed bytes that drive it.
bool is_terminal(standard_stream stream);
// The width of standard error's terminal in columns (80 when unknown).
uint32_t terminal_columns();
// Has the standard output pass the bytes written to it as they are, where the
// C library would otherwise turn each "\n" into "\r\n" (Windows).
void set_standard_output_binary();
// The same for standard error, so that messages end lines as the listing does.
void set_standard_error_binary();
// Writes `text` to standard error at once, bypassing any buffering.
void write_to_standard_error(const char* text);
