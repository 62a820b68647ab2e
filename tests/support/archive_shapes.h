// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "common/archive_format.h"
#include "tests/support/archive_bytes.h"

// Archives set field by field, well-formed or not: every shape the
// extractor's tests state a listing, files and status for, and the hand-made
// seeds of the fuzzers that walk archives. One list, so that a shape added for
// either reaches both.
struct archive_shape {
    std::string name; // also a seed's file name: lower case letters, digits and '_'
    bytes archive;
};

std::vector<archive_shape> archive_shapes();

// The shape called `name`, or nullptr.
const bytes* find_archive_shape(const std::string& name);

// Data chunks come first in most shapes, so the first one's content starts
// right after its header.
constexpr uint32_t FIRST_CHUNK_DATA = CHUNK_HEADER_SIZE;

// What some shapes hold, for the results expected of them.

// "abc" six times then "WXYZ", and a one-block stream of it: one literal run,
// one match, a literal tail.
extern const std::string COMPRESSIBLE;
bytes compressible_stream();

// A stored block of "key", then a compressed block whose match reaches 1 back.
bytes good_then_damaged_stream();

// 16 bytes of stream that decode to 261 bytes ("xyz" over and over) and sit
// in an entry that declares 4 GiB.
bytes declared_4gib_stream();
inline const std::string DECLARED_4GIB_SHAPE = "declared_4gib";

inline const std::string LONGEST_NAME(NAME_CHARS_MAX, 'n');

// Names the extractor must refuse to write. Shape "refused_name_<id>" holds an
// entry of that name, then an entry "after" of the same one byte.
struct refused_name {
    std::string id;
    std::string name;
};
extern const std::vector<refused_name> REFUSED_NAMES;

// The shapes whose structure stops the walk are this well-formed start, then
// the damage.
bytes good_start();
