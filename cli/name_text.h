// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/name_encoding.h"
#include "host/host.h"

// A name between the bytes of its code page and UTF-8, the text both
// programs show and match: the extractor decodes the names it reads, the
// packer encodes the names it lists. The host's converter takes and gives
// the host's own text (UTF-16 on Windows), so each way is two steps through
// it, in `between`, the caller's room: the extractor's names are short and
// sit on its stack, the packer's may be of any length.

struct host_text_room {
    host_char* units;
    size_t capacity;
};

// Decodes `length` bytes of a name in `encoding` into UTF-8 at `text`, at
// most `capacity` bytes, with no terminator; `text_length` gets the bytes.
convert_result decode_name_to_utf8(const uint8_t* bytes, size_t length,
                                   const name_encoding& encoding, host_text_room between,
                                   char* text, size_t capacity, size_t* text_length);
// Encodes `length` bytes of UTF-8 text into the bytes of `encoding` at
// `bytes`, at most `capacity` of them; `bytes_length` gets the bytes.
convert_result encode_name_from_utf8(const char* text, size_t length, const name_encoding& encoding,
                                     host_text_room between, uint8_t* bytes, size_t capacity,
                                     size_t* bytes_length);

// The most bytes undecodable_name_text writes for one byte of a name: U+FFFD
// in UTF-8.
constexpr size_t UNDECODABLE_TEXT_PER_BYTE = 3;

// A name that is no text in its encoding, as text to show: each ASCII byte
// as it is, each other byte as U+FFFD. Which character such a byte belongs
// to is not known, and read as UTF-8 the bytes would show characters the
// name never held, any text at all (E2 80 8F as a right-to-left mark). Writes
// at most UNDECODABLE_TEXT_PER_BYTE * `length` bytes at `text`, with no
// terminator, and returns their count.
size_t undecodable_name_text(const char* name, size_t length, char* text);
