// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The host services both programs use. This is the only code that talks to
// the OS; each host has its own files behind these declarations. One shape for
// all of them: paths are C strings, what a call finds comes back through a
// pointer, and a call that fails returns false (or a failed result) and
// leaves the host's last error for last_error_text to put in words. Nothing
// here takes or gives a C++ library type: the extractor, which needs none,
// then links none, and starts without loading the C++ library.

// How the host names files, each host's own choice: which system's rules
// a name must pass to be written here; the separator each backslash of a name
// becomes in the host path; and whether a '/' of a name splits it into
// directories as a backslash does (Windows reads both as separators, so "a/b"
// lands where "a\b" does).
enum class host_system { posix, windows };
extern const host_system HOST_SYSTEM;
extern const char HOST_SEPARATOR;
extern const bool HOST_SPLITS_NAMES_AT_SLASH;

// How the calls below read the paths they are given, and how
// list_open_directory hands out names: as the host's own bytes, the default,
// or as UTF-8 text. On POSIX the two are the same bytes. On Windows bytes go
// to the 8-bit calls unchanged, read in the system's code page, and UTF-8
// goes through UTF-16 to the wide calls, so that a name may hold any
// character whatever that code page is. A run sets it once, before the paths
// it names that way.
enum class path_text { host_bytes, utf8 };
void set_path_text(path_text text);
// The command line's arguments as the host's own bytes, which the calls take
// under path_text::host_bytes, and their count in `argc`: on POSIX argv as it
// is; on Windows the characters the command line holds, each argument split
// as the C library splits it and put in the system's code page exactly. The C
// library's own 8-bit arguments put a character that code page lacks as a
// look-alike ('a' for U+FF41, or a quote that splits the line elsewhere) or
// as '?', and so name another file, select other names or mean an option.
// An argument the code page cannot hold stands here only for its place, as
// other bytes, and `unheld` gets the index of the first such; -1 when there
// is none. They last the run. Null when out of memory.
char** arguments_in_code_page(int* argc, char** argv, int* unheld);
// The command line's arguments as UTF-8 text, for the calls under
// path_text::utf8 and for what is matched against decoded names, given the
// ones arguments_in_code_page made: on POSIX their bytes; on Windows the
// characters the command line holds, which the code page may lack. Null when
// out of memory or not convertible; free_arguments lets go of them.
char** arguments_as_utf8(int argc, char** argv);
void free_arguments(char** arguments, int argc);

// Why the host call just made here failed, in words for a message. Ask before
// making another host call; the words last until the next call.
const char* last_error_text();

// An open file of the host: a descriptor on POSIX, a HANDLE on Windows. Either
// fits in an intptr_t, so no host header reaches the code that only passes the
// file along.
struct host_file {
    intptr_t value = -1;
};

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

inline bool same_file(const file_identity& a, const file_identity& b) {
    return a.volume == b.volume && a.file_index == b.file_index;
}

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

// Opens, sizes and maps `path` read-only. Takes only a non-empty regular file
// (a file on disk) below `size_limit` bytes that can be mapped; on failure
// nothing is left open. A host call that fails gives failed, with its error
// left; what the call refuses itself, with no host error to tell it, gives
// its own result, so that a message can name the reason alike on every host.
enum class map_result { mapped, failed, directory, not_regular_file, empty, too_large };
map_result map_file(const char* path, uint64_t size_limit, map_paging paging, mapped_file* mapped);
// Why map_file did not map a file, in words alike on every host: its own
// refusals, or the host's error (ask before another host call).
inline const char* map_refusal_text(map_result result) {
    switch (result) {
    case map_result::directory:
        return "Is a directory";
    case map_result::not_regular_file:
        return "Not a regular file";
    case map_result::empty:
        return "Empty file";
    case map_result::too_large:
        return "Too large for an archive (4 GiB or more)";
    case map_result::mapped:
    case map_result::failed:
        break;
    }
    return last_error_text();
}
// Unmaps the view, then closes the file: the reverse of their creation.
void unmap_file(mapped_file* mapped);

// Runs fn(context). If the file behind `view` shrinks meanwhile and fn reads
// a page of the view that the file no longer has, fn is left at that read
// (jumped out of: it must hold nothing that only its frames know of) and the
// call returns false; true when fn returned. A fault anywhere else is left to
// kill the process as it would. Hosts on which a mapped file cannot shrink
// just run fn.
bool run_catching_map_faults(void (*fn)(void* context), void* context, const file_view& view);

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

// Walking a tree that others may change meanwhile. Each directory and file
// is opened relative to its open directory, never through a symbolic link
// at its own name, and taken only while it is still what the walk saw: a
// link, a FIFO or another file put in its place is refused, not followed or
// read, and a FIFO never stalls the open. Each call takes both the open
// directory with the name in it and the whole path: a host that opens
// relative to a directory uses the first two, a host that opens by path only
// the path (Windows, which opens with FILE_FLAG_OPEN_REPARSE_POINT and
// refuses a reparse point).
enum class open_at_result { opened, changed, failed };

// Opens the directory `name` in `parent`; changed when it is no longer a
// directory, or no longer the one `expected` identifies (when not null). A
// `parent` of host_file{} opens `path` itself, following links: there
// `expected` alone tells whether it is the directory the walk saw.
open_at_result open_directory_at(host_file parent, const char* name, const char* path,
                                 const file_identity* expected, host_file* directory);
// What stands at `name` in `directory`, a symbolic link not followed.
bool query_path_at(host_file directory, const char* name, const char* path, path_info* info);
// Hands each name in the open directory, without "." and "..", to `on_name`,
// in the order the host gives them. The directory stays open. A name the
// run's paths cannot hold is handed to no one: under path_text::host_bytes on
// Windows, a name with a character the system's code page lacks, which the
// 8-bit calls would only reach by a look-alike, another file's name. The
// listing fails there, and `unheld` gets, on the heap for the caller to free,
// that name's path as UTF-8 text: `path`, a '/' and the name. It stays null
// when the listing fails for any other reason, the host's error telling why.
bool list_open_directory(host_file directory, const char* path,
                         void (*on_name)(void* context, const char* name), void* context,
                         char** unheld);
// Opens the file `name` in `directory` for reading, and gives its size now;
// changed when it is no longer a regular file, or no longer the one
// `expected` identifies.
open_at_result open_file_at(host_file directory, const char* name, const char* path,
                            const file_identity* expected, host_file* file, uint64_t* size);

enum class make_directory_result { created, already_exists, failed };
// Makes one directory with the default permissions; its parent must exist.
// An existing object of that name, directory or not, is already_exists.
make_directory_result make_directory(const char* path);

// A directory held open, so that the names below it are found in it rather
// than by a path that someone could change between two steps: a descriptor on
// POSIX. Windows offers no call that takes a name relative to a directory
// handle, so there the path is used, and the handle, never shared for
// deletion, keeps the directory from being moved or removed while it is held.
struct host_directory {
    intptr_t value = -1;
};
// The current directory, which is never closed.
host_directory current_directory();
void close_directory(host_directory dir);

// The calls below name one thing inside the held directory `dir`: on POSIX
// `path + leaf`, relative to `dir`; on Windows `path` as a whole, relative to
// the current directory, which leads to the same place. So `path` is the way
// from the current directory and `leaf` where its last component begins.

enum class open_directory_result { opened, missing, failed };
// Opens the directory at the name and tells its identity. With
// links::do_not_follow a symbolic link (a reparse point) at the name fails
// the call; with links::follow what it leads to is opened. Anything but a
// directory fails; nothing at all is missing.
open_directory_result open_directory_at(host_directory dir, const char* path, size_t leaf,
                                        links how, host_directory* opened, file_identity* identity);
// Whether the name still leads to the directory `identity` names, the one the
// caller holds. A host whose held directories cannot be moved says yes without
// asking.
bool directory_still_at(host_directory dir, const char* path, size_t leaf, links how,
                        const file_identity& identity);
// make_directory, inside `dir`.
make_directory_result make_directory_at(host_directory dir, const char* path, size_t leaf);
// Creates the file at the name, open for writing, exclusively and without
// following a link: created. Whatever already stands there is left as it is,
// never written through (a link could lead out of the directory, a hard link
// would change its other names too, a FIFO would block the run), and told
// apart: a directory, the file `spare` identifies (when not null), or
// anything else, which the caller may keep, or replace by writing a file
// under another name and renaming it over this one.
enum class create_result { created, exists, directory, spare, failed };
create_result create_new_file_at(host_directory dir, const char* path, size_t leaf,
                                 const file_identity* spare, host_file* file);
// create_unique_file, inside `dir`.
bool create_unique_file_at(host_directory dir, char* path, size_t leaf, host_file* file);
// Gives the file at the first name the second, both inside `dir`, in one
// step: whatever non-directory stood at the second name is replaced, a link
// there not followed.
bool rename_at(host_directory dir, const char* from_path, size_t from_leaf, const char* to_path,
               size_t to_leaf);
// Removes the file at the name inside `dir`, if it can; the last error is
// the one before, which a caller cleaning up after a failure still reports.
void remove_file_at(host_directory dir, const char* path, size_t leaf);
// Whether the call that just failed ran out of room: the disk full, or the
// user's quota used up. A later file will not fare better.
bool last_error_is_out_of_space();
// remove_on_interrupt, for a file inside `dir`.
void remove_on_interrupt_at(host_directory dir, const char* path, size_t leaf, host_file file);

// Writes into `key`, room for `capacity` bytes, `name` as the host's file
// system tells names apart: on a host whose names ignore case, each letter in
// upper case as the file system compares them, in UTF-8; elsewhere the name
// as it is. Two names with equal keys name one file. False when the key
// does not fit, or the name is no text in the run's paths' form.
bool file_system_key(const char* name, char* key, size_t capacity);

// Makes `path` the directory that relative paths start from.
bool change_directory(const char* path);

// Gives `from` the name `to`, replacing any file of that name in one step.
bool replace_file(const char* from, const char* to);
// Removes the file at `path`, if it can.
void remove_file(const char* path);
// Waits until the directory holding `path` has its entries on the disk, so
// that a rename into it outlives a crash. Hosts without the need do nothing.
bool sync_directory_of(const char* path);

// On an interrupt, a termination request, a hang-up, a write to a closed
// pipe or a file grown past the size limit, removes the file at `path`, open
// as `file`, and exits with 128 plus the signal's number (130 for an
// interrupt, 143 for a termination); on an abort, removes it and lets the
// abort go on (an exception no one caught, memory or a thread that could not
// be had); an empty path stops the removal. Only
// one path is kept at a time. The handlers are put in place by the first
// call with a path and stay; each later call only changes the path, with no
// system call.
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
// Where standard output is a pipe, asks the host to let it hold more bytes
// than its default, so that a writer with a block in hand hands it over in
// one go and decodes the next while the reader drains it, rather than waking
// the reader for every few pages. Only a hint: nothing fails without it.
void enlarge_standard_output_pipe();
// Has the standard output pass the bytes written to it as they are, where the
// C library would otherwise turn each "\n" into "\r\n" (Windows).
void set_standard_output_binary();
// The same for standard error, so that messages end lines as the listing does.
void set_standard_error_binary();
// Writes `text` to standard error at once, bypassing any buffering.
void write_to_standard_error(const char* text);
// Puts `text`, one line of ASCII narrower than terminal_columns(), on
// standard error's terminal in place of the line the cursor is on, the cursor
// left at its end: a line redrawn in place as a long run goes on.
void show_status_line(const char* text);
// Blanks the line show_status_line drew and puts the cursor at its start,
// for whatever is written next.
void clear_status_line();
// A monotonic clock in milliseconds, read cheaply enough for every entry of a
// run: the host's coarse clock, a few milliseconds fine, which is fine enough
// to pace a line redrawn a few times a second.
uint64_t coarse_clock_ms();

// Writes `length` bytes of UTF-8 text to the stream as characters, where the
// stream is a console that would otherwise read the bytes in its own code
// page (Windows, through its wide call); false, with nothing written, where
// it is not, and the bytes should be written as they are.
bool write_console_text(standard_stream stream, const char* text, size_t length);

// Names as text. A name is bytes in the code page of the machine that wrote
// it; these calls turn it into the text the host's calls take, and back. A
// sequence the code page does not define, or a character it cannot hold, fails
// the call: a name is never converted into a lossy look-alike. Each host gives
// Windows' own mapping of the code page, since the names were written there.

// The length of the well-formed UTF-8 character at the start of `bytes`
// (`length` bytes there), its code point in `code_point`; 0 for an
// ill-formed one (a stray or missing continuation byte, an overlong form, a
// surrogate, beyond U+10FFFF), which Windows' UTF-8 rejects too. The one
// reading of UTF-8 in both programs: the POSIX host's conversions take
// Windows' rules from it, and the code above the host (a terminal's text,
// a decoded name's split) reads the text those conversions give by the
// same rules. Here, beside them, since the host may include nothing else.
inline size_t read_utf8_char(const uint8_t* bytes, size_t length, uint32_t* code_point) {
    const uint8_t b = bytes[0];
    size_t count = 0;
    uint32_t value = 0;
    uint32_t smallest = 0;
    if (b < 0x80) {
        *code_point = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        count = 2, value = b & 0x1Fu, smallest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        count = 3, value = b & 0x0Fu, smallest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        count = 4, value = b & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (length < count) return 0;
    for (size_t i = 1; i < count; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return 0;
        value = (value << 6) | (bytes[i] & 0x3Fu);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code_point = value;
    return count;
}

// Whether `length` bytes are well-formed UTF-8 throughout, by read_utf8_char.
inline bool is_utf8_text(const char* text, size_t length) {
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < length;) {
        uint32_t code_point = 0;
        const size_t count = read_utf8_char(bytes + at, length - at, &code_point);
        if (count == 0) return false;
        at += count;
    }
    return true;
}

// The UTF-8 form of `code_point` (at most U+10FFFF, no surrogate) in `out`,
// which has room for 4 bytes; its length. The one writing of UTF-8, beside
// its reading.
inline size_t write_utf8_char(uint32_t code_point, uint8_t* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<uint8_t>(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (code_point >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = static_cast<uint8_t>(0xE0 | (code_point >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (code_point >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (code_point & 0x3F));
    return 4;
}

// A unit of the host's text: UTF-8 on POSIX, UTF-16 on Windows, which its
// wide calls take.
#if defined(_WIN32)
typedef wchar_t host_char;
#else
typedef char host_char;
#endif

// The most units of text one byte of a name decodes to (a single byte to
// U+20AC is three bytes of UTF-8), so that a decoded name's buffer can be
// sized from its bytes.
constexpr size_t NAME_TEXT_UNITS_PER_BYTE = 3;

// Whether the host's text is UTF-8 in char, so that a decoded name goes to
// the same 8-bit calls a name's bytes do.
constexpr bool HOST_TEXT_IS_UTF8 = sizeof(host_char) == 1;

// A code page as each host's converter names it: Windows by its number (65001
// for UTF-8), POSIX by the C library's iconv name.
struct host_code_page {
    uint32_t number;
    const char* iconv_name;
};

// UTF-8 as a code page, which text on every host goes through.
constexpr host_code_page UTF8_CODE_PAGE{65001, "UTF-8"};

enum class convert_result { converted, invalid, too_long, unavailable };

// Decodes the `length` bytes of a name into `text`, at most `capacity` units,
// with no terminator; `text_length` gets the units written. invalid: a byte
// sequence the code page does not define, a lead byte at the end included.
// unavailable: this host cannot convert the code page at all.
convert_result decode_name_text(const uint8_t* bytes, size_t length, host_code_page code_page,
                                host_char* text, size_t capacity, size_t* text_length);
// Encodes `length` units of text into `bytes`, at most `capacity` of them;
// `bytes_length` gets the bytes written. invalid: a character the code page
// cannot hold as itself, or text that is not well-formed.
convert_result encode_name_text(const host_char* text, size_t length, host_code_page code_page,
                                uint8_t* bytes, size_t capacity, size_t* bytes_length);
