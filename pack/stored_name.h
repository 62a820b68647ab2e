// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "cli/name_encoding.h"
#include "pack/list_tree.h"
#include "pack/pack_error.h"

// The bytes a file's name is stored as. Without an encoding they are the
// name's own bytes; with one, the name (UTF-8, as the host lists it, its
// components joined by '\') is encoded in it. Names the encoding cannot hold
// are errors, and so is one whose encoded form has a 0x5C byte as the second
// byte of a character, unless `allow_5c_trail`: a reader that splits the
// bytes at backslash bytes, as one without the encoding does, would cut it.
// The error names the file; the length limit is checked later, on the bytes.
pack_error stored_name(const tree_file& file, const name_encoding* encoding, bool allow_5c_trail,
                       std::string* bytes);
