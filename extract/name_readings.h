// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Which code pages could have written the names of an archive: the ones that
// read its names. Only the double-byte pages are asked: each leaves most byte
// sequences undefined, so one that reads every name is a real lead, where a
// single-byte page reads any name at all.

// The names tried per page: the first this many that are not ASCII (which
// every page reads alike). Enough for a hint, and a bound on what an archive
// of names chosen to read in every page costs.
constexpr size_t NAME_READINGS_TRIED_MAX = 1000;

// A bit for each double-byte encoding of NAME_ENCODINGS (bit i for
// NAME_ENCODINGS[i]) that decodes every name tried, up to damage that stops a
// reading; the same conversion as -e decides. A page is dropped at the first
// name it does not read.
uint32_t double_byte_pages_reading_names(const uint8_t* archive, uint32_t length);
