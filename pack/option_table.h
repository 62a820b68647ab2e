// SPDX-License-Identifier: MIT
#pragma once

// A program's command line described once, as a table: the parser, the error
// messages, the --help lines and the usage synopsis all come from it, so they
// cannot disagree. Nothing here knows which program it serves.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct option_record {
    const char* long_name;            // without the dashes; every option has one
    char short_name = 0;              // 0: none
    const char* value_name = nullptr; // nullptr: the option takes no value
    const char* help = "";            // the renderer wraps it to the line
    // A numeric option's value is a decimal number from low to high; `unit`,
    // if set, says what it counts in the error message ("a number of bits").
    bool numeric = false;
    uint64_t low = 0;
    uint64_t high = 0;
    const char* unit = nullptr;
    // -LOW ... -HIGH, one digit each, also give the value, as compressors
    // take -1 ... -9 for a level. Needs a numeric range within 0 to 9.
    bool digit_shorts = false;
    // The parse stops at this option, operands or not: --help, --version.
    bool ends_parse = false;
};

struct option_table {
    const char* program;
    const char* summary; // what the program does, under the usage in --help
    std::span<const option_record> options;
    std::span<const char* const> operands; // names of the required operands, in order
};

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

// Parses argv[1..argc) with the C library's getopt_long, whose state it
// resets first, so it may be called any number of times. Long options take
// their value as `--name VALUE` or `--name=VALUE` and must be spelled in full;
// short ones bundle (`-qv`) and take a value as `-T4` or `-T 4`. Options and
// operands may come in any order; after `--` everything is an operand, and
// a lone `-` always is one. Stops at the first error, or after an option
// that ends the parse.
parsed_command_line parse_command_line(const option_table& table, int argc, char** argv);

// "usage: PROGRAM [--option VALUE] ... OPERAND ...", wrapped to 80 columns,
// with a second line for the options that end the parse.
std::string render_usage(const option_table& table);
// The usage, the summary, then one line per option with its spellings and
// help, and one for `--`.
std::string render_help(const option_table& table);
// Every way to write the option: "--level", and "-3" or "-T" if it has them.
std::vector<std::string> option_spellings(const option_record& record);
