// SPDX-License-Identifier: MIT
#pragma once

#include "cli/option_table.h"
#include "extract/extract_options.h"

// What an unchunk command line of options asks for. Every text points into
// argv; the pattern lists are arrays of their own, which
// release_unchunk_command_line frees.
struct unchunk_command_line {
    extract_options options;
    const char* archive = nullptr;
    const char* output_dir = nullptr; // -d; null for the current directory
    bool help = false;                // the rest need not be filled when help or version is set
    bool version = false;
    bool list_encodings = false; // -e list: the rest need not be filled
    // -e's value as given; when it names no encoding, options.encoding stays
    // null and the command line is not good.
    const char* encoding_spelling = nullptr;
    option_parse_error error;     // from the parser
    const char* conflict[2] = {}; // two options that cannot go together (long names)
    bool out_of_memory = false;
};

// unchunk's options, for the help and for checking the man page.
const option_table& unchunk_option_table();

// True when the command line is good; else `error`, `conflict`,
// `out_of_memory` or an encoding that is none says why.
bool parse_unchunk_command_line(int argc, char** argv, unchunk_command_line* out);
void release_unchunk_command_line(unchunk_command_line* command);
