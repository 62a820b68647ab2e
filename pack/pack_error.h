// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What stopped the packing. The code and the path are kept apart from the
// message so that the code that fails says only what failed and where;
// pack_error_message alone turns them into words.
enum class pack_error_code {
    none,
    cannot_query,          // what stands at a path of the tree could not be found out
    not_a_directory,       // the tree's root
    cannot_read_directory, // a directory of the tree
    backslash_in_name,     // the archive would read it as a directory separator
    cannot_read,           // a file of the tree
    file_shrank,           // a file of the tree, while it was being read
    file_too_large,        // 4 GiB or more: no entry can hold it
    name_too_long,         // more than NAME_CHARS_MAX characters
    name_not_in_encoding,  // the name encoding chosen cannot hold it
    name_not_in_code_page, // with no encoding chosen, the system's (path as UTF-8 text)
    backslash_trail_byte,  // encoded, it would be cut at a backslash byte
    archive_too_large,     // the archive would reach ARCHIVE_SIZE_LIMIT
    cannot_create,         // the temporary file beside the archive
    cannot_write,          // the archive, or its temporary file
    cannot_rename,         // the finished archive into place
    // Repacking like an original archive: `text` and `names` tell the rest.
    original_unreadable, // the original cannot be read as an archive
    original_shrank,     // the original, while it was being read
    original_damaged,    // its structure, or entries the tree does not replace
    tree_mismatch,       // entries with no file in the tree, files with no entry
};

struct pack_error {
    pack_error_code code = pack_error_code::none;
    // The file or directory at fault; the archive's path for the errors of
    // the archive itself, whose temporary file the user never named.
    std::string path;
    std::string host_text; // the host's reason, where a host call failed
    // Of a name_too_long, the name's length; of a file_shrank, the bytes
    // missing.
    uint64_t byte_count = 0;
    // Of the errors of a name's encoding, the encoding's name.
    const char* encoding = nullptr;
    // Of the repacking's errors, what follows the path, and the names it
    // concerns, one line each after the message.
    std::string text = {};
    std::vector<std::string> names = {};
};

// An error that needs only its code and path.
pack_error path_error(pack_error_code code, const std::string& path);

// The error of the host call just made, with the host's reason; ask before
// making another host call.
pack_error host_error(pack_error_code code, const std::string& path);

// The one line that tells the error, without the program's name.
std::string pack_error_message(const pack_error& error);
