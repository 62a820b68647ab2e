// SPDX-License-Identifier: MIT
#include "common/archive_reader.h"
#include "extract/entry_content.h"
#include "unchunk.h"

// Each code is matched by its own case and answered with fixed text; the structure and content
// codes borrow their words from the archive reader and the extractor, so the library's text
// matches what those parts report for the same damage.
const char* unchunk_error_text(int code) {
    switch (code) {
    case UNCHUNK_OK:
        return "success";
    case UNCHUNK_END:
        return "no more entries";
    case UNCHUNK_E_ARGUMENT:
        return "invalid argument";
    case UNCHUNK_E_MEMORY:
        return "out of memory";
    case UNCHUNK_E_HOST:
        return "a call to the host failed";
    case UNCHUNK_E_NOT_ARCHIVE:
        return "not a file that can be an archive";
    case UNCHUNK_E_SHRANK:
        return "the archive shrank while being read";
    case UNCHUNK_E_BUFFER:
        return "buffer too small for the content";
    case UNCHUNK_E_STOPPED:
        return "stopped by the caller";
    case UNCHUNK_E_ENCODING:
        return "no such name encoding";
    // The six structure codes, -20 to -25, each map one to one onto an archive_damage value, and
    // the text comes from archive_damage_text rather than a literal here.
    case UNCHUNK_E_CHUNK_HEADER_CUT:
        return archive_damage_text(archive_damage::chunk_header_cut);
    case UNCHUNK_E_CHUNK_PAST_END:
        return archive_damage_text(archive_damage::chunk_past_end);
    case UNCHUNK_E_EMPTY_FILE_TABLE:
        return archive_damage_text(archive_damage::empty_file_table);
    case UNCHUNK_E_ENTRY_HEADER_CUT:
        return archive_damage_text(archive_damage::entry_header_cut);
    case UNCHUNK_E_NAME_TOO_LONG:
        return archive_damage_text(archive_damage::name_too_long);
    case UNCHUNK_E_NAME_PAST_CHUNK:
        return archive_damage_text(archive_damage::name_past_chunk);
    // The words unchunk gives these in its messages.
    case UNCHUNK_E_DATA_OUTSIDE:
        return content_reason(entry_result::outside);
    case UNCHUNK_E_DAMAGED_STREAM:
        return content_reason(entry_result::damaged);
    case UNCHUNK_E_SHORT_STREAM:
        return content_reason(entry_result::short_stream);
    // The checksum code gets a literal here, unlike the three content codes above it, which go
    // through content_reason.
    case UNCHUNK_E_CHECKSUM:
        return "checksum mismatch";
    // This gives the same words as UNCHUNK_E_NAME_NOT_IN_ENCODING below; only the code tells a
    // name that could not be read from one that could not be written.
    case UNCHUNK_E_NAME_UNDECODABLE:
        return "name not in the encoding chosen";
    case UNCHUNK_E_NAME_REFUSED:
        return "refused name";
    case UNCHUNK_E_EXISTS:
        return "exists, kept";
    case UNCHUNK_E_NO_SPACE:
        return "no space left";
    case UNCHUNK_E_WRITE:
        return "cannot write the file";
    case UNCHUNK_E_ARCHIVE_TOO_LARGE:
        return "the archive would reach 4 GiB";
    case UNCHUNK_E_ENTRY_TOO_LARGE:
        return "an entry of 4 GiB or more";
    case UNCHUNK_E_NAME_TOO_LONG_TO_STORE:
        return "name too long to store";
    case UNCHUNK_E_NAME_NOT_IN_ENCODING:
        return "name not in the encoding chosen";
    case UNCHUNK_E_BACKSLASH_TRAIL:
        return "name has a character whose second byte is a backslash byte";
    case UNCHUNK_E_TREE_MISMATCH:
        return "the tree does not match the original";
    case UNCHUNK_E_ORIGINAL_DAMAGED:
        return "the original is damaged where the tree does not replace it";
    // Any other value lands here: for example 2, a positive value beside UNCHUNK_END, or -9, which
    // falls between the defined codes.
    default:
        return "unknown status";
    }
}
