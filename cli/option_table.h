// SPDX-License-Identifier: MIT
#pragma once

// A program's command line described once, as a table: the parser, the error
// messages, the --help lines and the usage synopsis all come from it, so they
// cannot disagree. Nothing here knows which program it serves.
//
// The parser and the renderers take and give no C++ library type: values
// are pointers into argv, results reach the caller through callbacks, text
// goes to a sink. The extractor, which links no C++ library, uses them as
// they are; cli/option_strings.h wraps them in strings for the packer.

#include <cstddef>
#include <cstdint>
#include <span>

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

// The two records every program's table ends with.
constexpr option_record HELP_OPTION = {
    .long_name = "help", .short_name = 'h', .help = "print this help and exit", .ends_parse = true};
constexpr option_record VERSION_OPTION = {.long_name = "version",
                                          .short_name = 'V',
                                          .help = "print the version and exit",
                                          .ends_parse = true};

// An exit status and what it means, for the end of --help.
struct status_record {
    const char* status; // "0", "128+N"
    const char* meaning;
};

struct option_table {
    const char* program;
    const char* summary; // what the program does, under the usage in --help
    std::span<const option_record> options;
    std::span<const char* const> operands; // names of the required operands, in order
    // The name of the operands that may follow the required ones, any number
    // of them ("PATTERN"); nullptr when none may.
    const char* more_operands = nullptr;
    // A paragraph after the options, and the exit statuses: what a user
    // needs to know that no single option tells. Either may be left out.
    const char* closing = nullptr;
    std::span<const status_record> statuses = {};
};

// The most options a table holds: the parser's getopt_long tables are
// arrays of this size.
constexpr size_t OPTION_TABLE_MAX = 48;

// Where the parser hands what it reads, in command-line order. `value`
// points into argv (or at a static digit for -1 ... -9) and is nullptr for
// an option without a value; `number` is a numeric option's value.
struct option_visitor {
    void (*on_option)(void* context, size_t index, const char* value, uint64_t number);
    void (*on_operand)(void* context, const char* text);
    void* context;
};

enum class option_error : uint8_t {
    none,
    unknown_option,    // `element`, or `-letter`
    value_wanted,      // the value of option `index` is missing or does not fit
    takes_no_value,    // option `index` given a value (--flag=VALUE)
    too_many_operands, // more operands than the table names
    missing_operands,  // fewer operands than the table names
};

// The first error of a command line. `letter`, when not 0, is the short
// option as it was written (-T), else the option is named by its long form;
// `element` is the argv element an unknown long option came in.
struct option_parse_error {
    option_error error = option_error::none;
    size_t index = 0;
    char letter = 0;
    const char* element = nullptr;
};

// Parses argv[1..argc) with the C library's getopt_long, whose state it
// resets first, so it may be called any number of times. Long options take
// their value as `--name VALUE` or `--name=VALUE` and must be spelled in full;
// short ones bundle (`-qv`) and take a value as `-T4` or `-T 4`. Options and
// operands may come in any order; after `--` everything is an operand, and
// a lone `-` always is one. Stops at the first error, or after an option
// that ends the parse.
option_parse_error parse_options(const option_table& table, int argc, char** argv,
                                 const option_visitor& visitor);

// The error in words, one line without its newline, cut to fit `size`
// bytes with the terminator.
void format_option_error(const option_table& table, const option_parse_error& error, char* out,
                         size_t size);

// Where the renderers put their text, piece by piece.
struct text_sink {
    void (*put)(void* context, const char* text, size_t length);
    void* context;
};

// "usage: PROGRAM [--option VALUE] ... OPERAND ...", wrapped to 80 columns,
// with a second line for the options that end the parse.
void render_usage(const option_table& table, const text_sink& sink);
// "usage: PROGRAM [OPTION...] OPERAND ...": the synopsis on one line.
void render_short_usage(const option_table& table, const text_sink& sink);
// The usage, the summary, then one line per option with its spellings and
// help, one for `--`, then the closing paragraph and the exit statuses.
void render_help(const option_table& table, const text_sink& sink);
