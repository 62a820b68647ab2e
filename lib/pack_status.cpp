// SPDX-License-Identifier: MIT
#include "lib/pack_status.h"

#include <cstring>

#include "unchunk.h"

// Host failures to query, read or list, and a file that shrank while being read, are
// UNCHUNK_E_HOST. Failures to create, write or rename are UNCHUNK_E_WRITE. A code the switch does
// not list also falls out to UNCHUNK_E_HOST.
int pack_status(const pack_error& error) {
    switch (error.code) {
    case pack_error_code::none:
        return UNCHUNK_OK;
    case pack_error_code::cannot_query:
    case pack_error_code::cannot_read_directory:
    case pack_error_code::cannot_read:
    case pack_error_code::file_shrank:
        return UNCHUNK_E_HOST;
    case pack_error_code::not_a_directory:
        return UNCHUNK_E_ARGUMENT;
    case pack_error_code::backslash_in_name:
        return UNCHUNK_E_NAME_REFUSED;
    case pack_error_code::file_too_large:
        return UNCHUNK_E_ENTRY_TOO_LARGE;
    case pack_error_code::name_too_long:
        return UNCHUNK_E_NAME_TOO_LONG_TO_STORE;
    case pack_error_code::name_not_in_encoding:
    case pack_error_code::name_not_in_code_page:
        return UNCHUNK_E_NAME_NOT_IN_ENCODING;
    case pack_error_code::backslash_trail_byte:
        return UNCHUNK_E_BACKSLASH_TRAIL;
    case pack_error_code::archive_too_large:
        return UNCHUNK_E_ARCHIVE_TOO_LARGE;
    case pack_error_code::cannot_create:
    case pack_error_code::cannot_write:
    case pack_error_code::cannot_rename:
        return UNCHUNK_E_WRITE;
    case pack_error_code::original_unreadable:
        return UNCHUNK_E_NOT_ARCHIVE;
    case pack_error_code::original_shrank:
        return UNCHUNK_E_SHRANK;
    case pack_error_code::original_damaged:
        return UNCHUNK_E_ORIGINAL_DAMAGED;
    case pack_error_code::tree_mismatch:
        return UNCHUNK_E_TREE_MISMATCH;
    }
    return UNCHUNK_E_HOST;
}

void copy_message(const std::string& text, char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    // The text is cut to capacity - 1 bytes when it does not fit. A 10-byte text with capacity 4
    // copies 3 bytes and the terminator; capacity 10 gives 9 bytes; capacity 11 gives all 10;
    // capacity 1 gives an empty string.
    const size_t length = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}
