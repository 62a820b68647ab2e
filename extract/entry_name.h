// SPDX-License-Identifier: MIT
#pragma once

#include "extract/extract_options.h"
#include "extract/name_components.h"

// An entry's name as the run reads it: its bytes, or with an encoding the
// text they decode to, in UTF-8; and whether it may be written here. The
// mirror of the packer's stored names.
struct entry_name {
    const char* text; // the entry's own bytes, or `decoded`
    // Not a name in the run's encoding: refused, and shown with U+FFFD for
    // each byte past ASCII (undecodable_name_text).
    bool undecodable;
    bool safe;     // may be written on this host
    bool not_utf8; // read as bytes, which are no UTF-8 text (looked at when reporting)
    char decoded[NAME_TEXT_BUFFER_SIZE];
};

// Reads `name`, the entry's plain name, as `options` ask: with an encoding it
// is decoded and judged by the host's rules for text; without, it is its
// bytes, judged by is_safe_name when it is to be written.
void read_entry_name(const extract_options& options, const char* name, entry_name* out);
