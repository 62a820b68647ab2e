// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

#include "cli/name_encoding.h"
#include "host/host.h"

// What a run of the extractor does with the entries it selects.
enum class extract_mode : unsigned char {
    extract,   // write each under the current directory (the default)
    list,      // list them; no entry's data is read
    test,      // decode each and compare its CRC-32; nothing is written
    to_stdout, // their content back to back on standard output
};

// A run as the command line asks for it. The defaults are the one-argument
// form: every entry extracted, listed, and not a word on standard error.
struct extract_options {
    extract_mode mode = extract_mode::extract;
    // Why each entry is passed over, on standard error, and the notes the
    // option forms give (a file kept, an earlier entry replaced).
    bool report = false;
    bool json = false;  // JSON Lines records in place of listing lines
    bool quiet = false; // neither listing lines nor records
    // A file that stands at an entry's name is kept (the disk writer's
    // policy, which the program sets from this).
    bool keep_old = false;
    // An entry is selected when it matches one of `patterns` (every entry
    // when there are none) and none of `excludes`. Globs, see glob_match.
    const char* const* patterns = nullptr;
    size_t pattern_count = 0;
    const char* const* excludes = nullptr;
    size_t exclude_count = 0;
    // -C: patterns and names are matched folded to one case (see
    // case_fold.h), so that either case of a letter matches the other.
    bool ignore_case = false;
    // The encoding the names were written in: each is decoded from it into
    // the host's text before it is split, judged, matched, shown and written.
    // Null: a name is its bytes, split at backslash bytes.
    const name_encoding* encoding = nullptr;
};
