/* SPDX-License-Identifier: MIT */
/* libunchunk: the archive format of unchunk, read, extracted and written.
 *
 * C99, usable from C++ and from any language that calls C (Python's ctypes).
 * Every call returns a status: UNCHUNK_OK (0), a positive value that is no
 * error (UNCHUNK_END), or a negative code that unchunk_error_text() puts in
 * words. Handles are opaque; a handle is used by one thread at a time, and
 * separate handles on separate threads need no lock.
 *
 * ABI: within one major version (the SONAME libunchunk.so.0) functions and
 * codes are only added, never changed or removed; a struct the library hands
 * out (unchunk_entry) may gain fields at its end, so callers never allocate
 * one or copy it by value; options are set through calls that take an option
 * number, as zstd's parameters are, so that none is a struct a caller
 * allocates. */
#ifndef UNCHUNK_H
#define UNCHUNK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#  if defined(UNCHUNK_BUILDING_SHARED)
#    define UNCHUNK_API __declspec(dllexport)
#  elif defined(UNCHUNK_STATIC)
#    define UNCHUNK_API
#  else
#    define UNCHUNK_API __declspec(dllimport)
#  endif
#else
#  define UNCHUNK_API __attribute__((visibility("default")))
#endif

#define UNCHUNK_VERSION_MAJOR 1
#define UNCHUNK_VERSION_MINOR 1
#define UNCHUNK_VERSION_PATCH 0
#define UNCHUNK_VERSION_NUMBER \
    (UNCHUNK_VERSION_MAJOR * 10000 + UNCHUNK_VERSION_MINOR * 100 + UNCHUNK_VERSION_PATCH)
#define UNCHUNK_VERSION_STRING "1.1.0"

/* The library's own version, which may be newer than the header's. */
UNCHUNK_API unsigned unchunk_version_number(void);
UNCHUNK_API const char* unchunk_version_string(void);

/* Status codes. Damage to the archive's structure stops a reading; damage to
 * an entry's content is that entry's alone. */
enum {
    UNCHUNK_OK = 0,
    UNCHUNK_END = 1, /* no more entries */

    UNCHUNK_E_ARGUMENT = -1,    /* a null handle or pointer, an unknown option or value */
    UNCHUNK_E_MEMORY = -2,      /* memory could not be had */
    UNCHUNK_E_HOST = -3,        /* a host call failed: unchunk_host_error() says why */
    UNCHUNK_E_NOT_ARCHIVE = -4, /* empty, a directory, not a regular file, 4 GiB or more */
    UNCHUNK_E_SHRANK = -5,      /* the archive's file shrank while it was read */
    UNCHUNK_E_BUFFER = -6,      /* the caller's buffer is smaller than the content */
    UNCHUNK_E_STOPPED = -7,     /* a callback of the caller's returned non-zero */
    UNCHUNK_E_ENCODING = -8,    /* no name encoding of that name */

    /* The structure (a reading stops there, and every later call says so). */
    UNCHUNK_E_CHUNK_HEADER_CUT = -20, /* a chunk header runs past the archive's end */
    UNCHUNK_E_CHUNK_PAST_END = -21,   /* a chunk runs past the archive's end */
    UNCHUNK_E_EMPTY_FILE_TABLE = -22, /* a file table chunk holds no entry */
    UNCHUNK_E_ENTRY_HEADER_CUT = -23, /* an entry header runs past its file table */
    UNCHUNK_E_NAME_TOO_LONG = -24,    /* a name is longer than the format allows */
    UNCHUNK_E_NAME_PAST_CHUNK = -25,  /* a name runs past its file table */

    /* An entry's content. */
    UNCHUNK_E_DATA_OUTSIDE = -30,     /* its data lies outside the archive */
    UNCHUNK_E_DAMAGED_STREAM = -31,   /* its compressed stream is damaged */
    UNCHUNK_E_SHORT_STREAM = -32,     /* its stream decodes to fewer bytes than declared */
    UNCHUNK_E_CHECKSUM = -33,         /* its content's CRC-32 is not the stored one */

    /* An entry's name, and its file. */
    UNCHUNK_E_NAME_UNDECODABLE = -40, /* not a name in the encoding chosen */
    UNCHUNK_E_NAME_REFUSED = -41,     /* would lead out of the directory, or is no file name here */
    UNCHUNK_E_EXISTS = -42,           /* a file stands at the name and is kept (UNCHUNK_KEEP_EXISTING) */
    UNCHUNK_E_NO_SPACE = -43,         /* the disk is full, or the quota used up */
    UNCHUNK_E_WRITE = -44,            /* the file could not be made or written: unchunk_host_error() */

    /* Writing an archive. */
    UNCHUNK_E_ARCHIVE_TOO_LARGE = -50,  /* the archive would reach 4 GiB */
    UNCHUNK_E_ENTRY_TOO_LARGE = -51,    /* an entry of 4 GiB or more */
    UNCHUNK_E_NAME_TOO_LONG_TO_STORE = -52, /* more than 135 bytes once stored */
    UNCHUNK_E_NAME_NOT_IN_ENCODING = -53,   /* the encoding cannot hold the name */
    UNCHUNK_E_BACKSLASH_TRAIL = -54,    /* a character's second byte would be a backslash */

    /* Repacking like an original. */
    UNCHUNK_E_TREE_MISMATCH = -60,    /* entries with no file in the tree, or files with no entry */
    UNCHUNK_E_ORIGINAL_DAMAGED = -61  /* damage the tree does not replace */
};

/* The words for a status code, never null ("unknown status" for one that is
 * not a code). */
UNCHUNK_API const char* unchunk_error_text(int code);

/* ---- Reading ---------------------------------------------------------- */

typedef struct unchunk_reader unchunk_reader;

/* Reads the caller's `size` bytes, which must stay as they are until the
 * reader is closed. */
UNCHUNK_API int unchunk_open_memory(const void* bytes, size_t size, unchunk_reader** reader);
/* Maps the file at `path` (UTF-8 on Windows) read-only; should it shrink while
 * it is read, the call reading it returns UNCHUNK_E_SHRANK. */
UNCHUNK_API int unchunk_open_path(const char* path, unchunk_reader** reader);
UNCHUNK_API void unchunk_close(unchunk_reader* reader);
/* The host's words for the last UNCHUNK_E_HOST or UNCHUNK_E_WRITE of this
 * reader (or writer); "" when there is none. With a null reader, why the last
 * unchunk_open_path of this thread failed ("Empty file", "Is a directory",
 * the host's error), for which no reader is handed out. */
UNCHUNK_API const char* unchunk_host_error(const unchunk_reader* reader);

/* Names are decoded from `encoding` ("cp932", "utf-8", ... as unchunk -e
 * takes them; null: none, names are their bytes). */
UNCHUNK_API int unchunk_set_name_encoding(unchunk_reader* reader, const char* encoding);

enum { UNCHUNK_METHOD_STORED = 0, UNCHUNK_METHOD_COMPRESSED = 1 };

/* One file entry, as the reader hands it out; valid until the next call to
 * unchunk_next_entry or unchunk_close on its reader. */
typedef struct unchunk_entry {
    uint32_t index;       /* 0 for the archive's first entry */
    uint32_t offset;      /* of its header in the archive */
    uint32_t crc;         /* the stored CRC-32 */
    uint32_t size;        /* unpacked length */
    uint32_t packed_size; /* packed length */
    uint32_t data_offset;
    int method;           /* UNCHUNK_METHOD_* */
    int data_in_archive;  /* non-zero when its data lies inside the archive */
    /* The plain name bytes, up to the terminator, and their count. */
    const unsigned char* stored_name;
    size_t stored_name_length;
    /* The name as UTF-8 text: decoded with the encoding chosen, or without
     * one the bytes themselves when they are UTF-8; null otherwise, and
     * name_status says why (UNCHUNK_OK, UNCHUNK_E_NAME_UNDECODABLE). */
    const char* name;
    int name_status;
} unchunk_entry;

/* The next file entry: UNCHUNK_OK with `*entry` set, UNCHUNK_END, or the
 * structure's damage code (which every later call repeats). */
UNCHUNK_API int unchunk_next_entry(unchunk_reader* reader, const unchunk_entry** entry);

/* Flags of the content calls. */
enum { UNCHUNK_CHECK_CRC = 1 };

/* The whole content into `buffer` (`capacity` bytes); `*size` gets its
 * length. UNCHUNK_E_BUFFER, with `*size` the length needed and nothing
 * written, when it does not fit. Damage gives its code, with what decoded
 * well written and counted in `*size`. */
UNCHUNK_API int unchunk_read_entry(unchunk_reader* reader, const unchunk_entry* entry,
                                   void* buffer, size_t capacity, size_t* size, int flags);

/* The content a block at a time, in memory bounded by the entry's largest
 * block and one window (never its length). A non-zero return from `take`
 * stops with UNCHUNK_E_STOPPED. */
typedef int (*unchunk_take_fn)(void* context, const void* bytes, size_t count);
UNCHUNK_API int unchunk_stream_entry(unchunk_reader* reader, const unchunk_entry* entry,
                                     unchunk_take_fn take, void* context, int flags);

/* ---- Extracting ------------------------------------------------------- */

/* The directory entries are written under: a descriptor open on it on POSIX
 * (as openat takes), a UTF-8 path on Windows. */
#if defined(_WIN32)
typedef const char* unchunk_directory;
#else
typedef int unchunk_directory;
#endif

/* Flags of extraction. */
enum {
    UNCHUNK_KEEP_EXISTING = 1, /* a file standing at a name is kept: UNCHUNK_E_EXISTS */
    UNCHUNK_KEEP_PARTIAL = 2   /* a damaged stream's good blocks are written all the same */
};

/* Writes `entry` under `directory`, with unchunk's safety: the name judged by
 * the host's rules, nothing written outside the directory, a file standing
 * at the name replaced by a rename (never written through), directories made
 * on the way checked as they are reached; nothing cut left behind unless
 * UNCHUNK_KEEP_PARTIAL. */
UNCHUNK_API int unchunk_extract_entry(unchunk_reader* reader, const unchunk_entry* entry,
                                      unchunk_directory directory, int flags);

/* Every entry from the reader's start, as unchunk does: a later entry of a
 * name replaces an earlier one. Goes on past an entry that fails and
 * returns the first failure's code (UNCHUNK_OK when none). `on_entry`, when
 * not null, is told each entry and its status; non-zero stops. */
typedef int (*unchunk_entry_fn)(void* context, const unchunk_entry* entry, int status);
UNCHUNK_API int unchunk_extract_all(unchunk_reader* reader, unchunk_directory directory,
                                    int flags, unchunk_entry_fn on_entry, void* context);

/* ---- Writing ---------------------------------------------------------- */

typedef struct unchunk_writer unchunk_writer;

/* Where a writer's archive goes: a path, written to a temporary file beside
 * it and renamed into place by unchunk_writer_finish (removed, with nothing
 * left, on failure or unchunk_writer_free before it); or the caller's
 * `write`, given each piece with its offset (the data chunk's header is
 * written again at offset 0 at the end). */
typedef int (*unchunk_write_fn)(void* context, uint64_t offset, const void* bytes, size_t count);
UNCHUNK_API int unchunk_writer_open_path(const char* path, unchunk_writer** writer);
UNCHUNK_API int unchunk_writer_open_callback(unchunk_write_fn write, void* context,
                                             unchunk_writer** writer);

/* Options, set before the first entry, as unchunk-pack's: */
enum {
    UNCHUNK_OPTION_LEVEL = 1,       /* 1-5, default 3 */
    UNCHUNK_OPTION_MATCH_PRICE = 2, /* extra bits per match, 0-64; -1 the level's own (default) */
    UNCHUNK_OPTION_BLOCK_SIZE = 3,  /* content bytes per block, default 262144 */
    UNCHUNK_OPTION_STORE = 4,       /* non-zero: every entry stored */
    UNCHUNK_OPTION_DEDUPE = 5,      /* non-zero (default): equal content shares its data */
    UNCHUNK_OPTION_ALLOW_5C_TRAIL = 6
};
UNCHUNK_API int unchunk_writer_set(unchunk_writer* writer, int option, int64_t value);
/* Names are given as UTF-8 text and stored encoded in `encoding`; null (the
 * default): names are stored as the bytes given. */
UNCHUNK_API int unchunk_writer_set_name_encoding(unchunk_writer* writer, const char* encoding);

/* Adds an entry: `name` with '\' (or '/') between its directories, and its
 * content, `size` bytes at `bytes`, or read through `read` (which fills
 * `buffer` with up to `capacity` bytes and returns their count, 0 at the end,
 * or a negative value to stop with UNCHUNK_E_STOPPED). Entries go into the
 * archive in the order added; added in unchunk-pack's order (each directory's
 * names in byte order, depth first) with its options, they make its archive
 * byte for byte. An entry refused (its name, its size, the archive's size, a
 * read stopped) is left out and the writer goes on as it was; a write that
 * fails (UNCHUNK_E_WRITE, or UNCHUNK_E_STOPPED from `write`), or memory that
 * runs out while an entry goes in, ends the writer, its archive removed, and
 * every later call returns that code. */
UNCHUNK_API int unchunk_writer_add(unchunk_writer* writer, const char* name, const void* bytes,
                                   size_t size);
typedef int64_t (*unchunk_read_fn)(void* context, void* buffer, size_t capacity);
UNCHUNK_API int unchunk_writer_add_from(unchunk_writer* writer, const char* name,
                                        unchunk_read_fn read, void* context);

/* Writes the file table and puts the archive in place. */
UNCHUNK_API int unchunk_writer_finish(unchunk_writer* writer);
/* Lets go of the writer; an archive not finished is removed. */
UNCHUNK_API void unchunk_writer_free(unchunk_writer* writer);
UNCHUNK_API const char* unchunk_writer_host_error(const unchunk_writer* writer);

/* ---- Repacking -------------------------------------------------------- */

/* Flags of unchunk_repack, as unchunk-pack's options. */
enum {
    UNCHUNK_REPACK_DROP_MISSING = 1, /* --drop-missing */
    UNCHUNK_REPACK_ADD_NEW = 2,      /* --add-new */
    UNCHUNK_REPACK_RECOMPRESS = 4    /* --recompress */
};

/* unchunk-pack --like ORIGINAL ARCHIVE DIR: writes `archive` in the shape of
 * `original` with `dir`'s edits, names in `encoding` (null: their bytes), at
 * `level` (0: the default). UNCHUNK_E_TREE_MISMATCH or
 * UNCHUNK_E_ORIGINAL_DAMAGED leave nothing written; `message`, when not null,
 * gets the whole message (names listed) in `message_capacity` bytes, cut to
 * fit and terminated. */
UNCHUNK_API int unchunk_repack(const char* original, const char* archive, const char* dir,
                               const char* encoding, int level, int flags, char* message,
                               size_t message_capacity);

#ifdef __cplusplus
}
#endif

#endif
