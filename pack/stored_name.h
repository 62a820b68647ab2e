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

// Every file below a directory has a name longer than the directory's own,
// `name` (as in a tree_file): the error all of them would meet, naming the
// directory at `path`, where its name alone is already too long to store.
// A name the encoding cannot hold has no stored length, and nothing below it
// can be stored either: its length as listed is held to the limit instead,
// and the error says that the encoding cannot hold it.
pack_error directory_name_error(const std::string& path, const std::string& name,
                                const name_encoding* encoding);
