// SPDX-License-Identifier: MIT
#include "pack/pack_error.h"

#include "cli/name_encoding.h"
#include "common/archive_format.h"
#include "host/host.h"

// Only the code and the path are given; host_text is empty, and byte_count, encoding, text and
// names keep their defaults (zero, null, empty).
pack_error path_error(pack_error_code code, const std::string& path) {
    return {code, path, ""};
}

// last_error_text reads the host's latest error at once, so this must be called right after the
// failing host call, before any other host call changes that error.
pack_error host_error(pack_error_code code, const std::string& path) {
    return {code, path, last_error_text()};
}

// Each code becomes the path, a colon and the code's own words; host_text, byte_count, encoding
// and text are read only by the codes that fill them. For example, file_shrank with path "a.txt"
// and byte_count 12 gives "a.txt: file shrank by 12 bytes while being read".
std::string pack_error_message(const pack_error& error) {
    const std::string& path = error.path;
    switch (error.code) {
    case pack_error_code::none:
        return "";
    case pack_error_code::cannot_query:
        return path + ": " + error.host_text;
    case pack_error_code::not_a_directory:
        return path + ": not a directory";
    case pack_error_code::cannot_read_directory:
        return path + ": cannot read directory: " + error.host_text;
    case pack_error_code::backslash_in_name:
        return path + ": name holds a backslash, which the archive reads as a directory separator";
    case pack_error_code::cannot_read:
        return path + ": cannot read: " + error.host_text;
    case pack_error_code::file_shrank:
        return path + ": file shrank by " + std::to_string(error.byte_count) +
               " bytes while being read";
    case pack_error_code::file_too_large:
        return path + ": file of 4 GiB or more; the archive holds no such entry";
    case pack_error_code::name_too_long:
        return path + ": name of " + std::to_string(error.byte_count) +
               " bytes; the archive holds at most " + std::to_string(NAME_CHARS_MAX);
    case pack_error_code::name_not_in_encoding:
        // These codes need `encoding` set to the encoding's name, as the concatenation reads it as
        // a C string.
        return path + ": name cannot be written in " + error.encoding;
    case pack_error_code::name_not_in_code_page:
        return path + ": name " + NOT_IN_CODE_PAGE;
    case pack_error_code::backslash_trail_byte:
        return path + ": name in " + error.encoding +
               " has a character whose second byte is a backslash byte, where readers that "
               "split names at backslash bytes cut it (--allow-5c-trail stores it anyway)";
    case pack_error_code::archive_too_large:
        return path + ": the archive would reach 4 GiB";
    case pack_error_code::cannot_create:
        return path + ": cannot create: " + error.host_text;
    case pack_error_code::cannot_write:
        return path + ": cannot write archive: " + error.host_text;
    case pack_error_code::cannot_rename:
        return path + ": cannot rename into place: " + error.host_text;
    case pack_error_code::original_unreadable:
        return path + ": cannot read as an archive: " + error.host_text;
    case pack_error_code::original_shrank:
        return path + ": the archive shrank while being read";
    // Both take their words from `text`; the `names` list is not part of this one line.
    case pack_error_code::original_damaged:
    case pack_error_code::tree_mismatch:
        return path + ": " + error.text;
    }
    // Every enumerator returns inside the switch, so this is reached only for a value outside
    // them.
    return "";
}
