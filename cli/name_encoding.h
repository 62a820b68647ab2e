// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// The encodings a name may be read in or written in: the ANSI code pages that
// Windows machines store names in, and UTF-8. A name has no encoding of its
// own, so the user names the one it was written in.

constexpr size_t NAME_ENCODING_ALIASES_MAX = 3;
constexpr size_t NAME_ENCODING_SUBSETS_MAX = 3;

struct name_encoding {
    // The spelling the list shows first; any spelling is matched without
    // regard to case.
    const char* name;
    // Other names of the same code page: Windows' number for it, the names
    // Windows and IANA give it.
    const char* aliases[NAME_ENCODING_ALIASES_MAX];
    // Names of older encodings the code page extends, which people type for
    // it: Windows reads names written in them with this code page, and so
    // does this (latin1 is cp1252, as it is to Windows and to web browsers).
    const char* subsets[NAME_ENCODING_SUBSETS_MAX];
    // Windows' number for the code page, which its conversion calls take.
    uint32_t code_page;
    // The C library's name for it, which iconv takes.
    const char* iconv_name;
    // A character may take two bytes, the second of which may be any of the
    // bytes a name's separator or a letter is: cutting the bytes at a
    // backslash byte can cut a character.
    bool double_byte;
    const char* description;
};

extern const name_encoding NAME_ENCODINGS[];
extern const size_t NAME_ENCODING_COUNT;

// The encoding `spelling` names, its name, an alias or a subset's name in any
// case; null for none.
const name_encoding* find_name_encoding(const char* spelling);

// Whether `length` bytes of a name in `encoding` hold a 0x5C byte as the
// second byte of a double-byte character: a reader that splits the bytes at
// backslash bytes, as one without the encoding does, cuts such a name inside
// that character.
bool has_backslash_trail_byte(const uint8_t* bytes, size_t length, const name_encoding& encoding);

// The list of encodings as the programs print it, one line each: the name,
// what it is for, its aliases and the encodings it is a superset of. Writes at most `capacity`
// bytes with the terminator, like snprintf, and returns the length of the whole list.
size_t format_name_encoding_list(char* text, size_t capacity);

// Why a name or an argument is refused when no encoding is named and the
// names are the system's code page's bytes, on a host whose names are
// characters that the code page may lack (Windows): the system's own
// conversion would give a look-alike, another file's name. With an encoding
// named, names and arguments are read as text.
constexpr char NOT_IN_CODE_PAGE[] = "not in the system's code page (-e utf-8 takes it as text)";
