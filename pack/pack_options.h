// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "cli/option_strings.h"
#include "pack/pack_archive.h"
#include "pack/repack_archive.h"

// What unchunk-pack's command line asks for.
struct pack_command_line {
    pack_options options; // threads: one per processor unless given
    bool quiet = false;
    bool verbose = false;
    bool help = false; // the rest need not be filled when help or version is set
    bool version = false;
    bool list_encodings = false; // -e list: the rest need not be filled
    std::string like;            // --like: the archive to repack; empty: none
    repack_options repack;
    std::string archive;
    std::string dir;
    std::string error; // a one-line message; empty when the command line is good
};

// unchunk-pack's options, for the help and for checking the man page.
const option_table& pack_option_table();
pack_command_line parse_pack_command_line(int argc, char** argv);
