// SPDX-License-Identifier: MIT
#pragma once

// The option table's parser and renderers with strings for results, for a
// program that links the C++ library anyway (the packer) and for tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/option_table.h"

struct parsed_option {
    size_t index;        // into the table's options
    std::string value;   // as given; empty for an option without a value
    uint64_t number = 0; // a numeric option's value
};

struct parsed_command_line {
    std::vector<parsed_option> options; // in command-line order
    std::vector<std::string> operands;
    std::string error; // a one-line message; empty when the command line is good
};

// parse_options, its findings collected.
parsed_command_line parse_command_line(const option_table& table, int argc, char** argv);

std::string render_usage(const option_table& table);
std::string render_help(const option_table& table);
// Every way to write the option: "--level", and "-3" or "-T" if it has them.
std::vector<std::string> option_spellings(const option_record& record);
