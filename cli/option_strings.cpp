// SPDX-License-Identifier: MIT
#include "cli/option_strings.h"

namespace {

// An error message names at most an argv element besides the table's words.
constexpr size_t ERROR_TEXT_SIZE = 4096;

// The text_sink callback the string renderers below pass, with a std::string as its context; each
// piece is appended to it.
void append(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

} // namespace

parsed_command_line parse_command_line(const option_table& table, int argc, char** argv) {
    parsed_command_line out;
    // The lambdas capture nothing, so they convert to the visitor's plain function pointers, and
    // `out` is reached through the context.
    const option_visitor visitor = {
        [](void* context, size_t index, const char* value, uint64_t number) {
            // A flag's null value is kept as an empty string; `number` is stored as the parser
            // gave it.
            static_cast<parsed_command_line*>(context)->options.push_back(
                {index, value != nullptr ? value : "", number});
        },
        [](void* context, const char* text) {
            static_cast<parsed_command_line*>(context)->operands.push_back(text);
        },
        &out,
    };
    // Options and operands read before an error stay in `out`, and `error` is filled only when the
    // parse fails.
    const option_parse_error error = parse_options(table, argc, argv, visitor);
    if (error.error != option_error::none) {
        char text[ERROR_TEXT_SIZE];
        // format_option_error cuts the message to fit the 4096 bytes with the terminator.
        format_option_error(table, error, text, sizeof text);
        out.error = text;
    }
    return out;
}

std::string render_usage(const option_table& table) {
    std::string out;
    render_usage(table, {append, &out});
    return out;
}

std::string render_help(const option_table& table) {
    std::string out;
    render_help(table, {append, &out});
    return out;
}

std::vector<std::string> option_spellings(const option_record& r) {
    // The long spelling comes first, then the short letter, then each digit from low to high. For
    // example, low 1 and high 3 give "--level", "-1", "-2", "-3".
    std::vector<std::string> out = {std::string("--") + r.long_name};
    if (r.short_name != 0) out.push_back(std::string("-") + r.short_name);
    if (r.digit_shorts)
        for (uint64_t digit = r.low; digit <= r.high; ++digit)
            out.push_back(std::string{'-', char('0' + digit)});
    return out;
}
