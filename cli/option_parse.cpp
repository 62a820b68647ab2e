// SPDX-License-Identifier: MIT
// The option parser, over getopt_long, and the words of its errors.
#include "cli/option_table.h"

#include <getopt.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/option_table_internal.h"

namespace {

// getopt_long hands back a long option as its index plus this: above every
// short letter, and above the 1 that stands for an operand.
constexpr int LONG_CODE_BASE = 256;
constexpr size_t NOT_FOUND = size_t(-1);
// The values -0 ... -9 give, where the parser's caller can keep them.
const char* const DIGIT_VALUES[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// A whole decimal number from `text` within [low, high]: no sign, no blank,
// nothing after it.
bool parse_number(const char* text, uint64_t low, uint64_t high, uint64_t* value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && *value >= low && *value <= high;
}

bool is_digit_of(const option_record& r, int letter) {
    return r.digit_shorts && letter >= '0' && letter <= '9' && uint64_t(letter - '0') >= r.low &&
           uint64_t(letter - '0') <= r.high;
}

size_t short_index(const option_table& table, int letter) {
    for (size_t i = 0; i < table.options.size(); ++i) {
        const option_record& r = table.options[i];
        if ((r.short_name != 0 && r.short_name == letter) || is_digit_of(r, letter)) return i;
    }
    return NOT_FOUND;
}

size_t digit_record(const option_table& table) {
    for (size_t i = 0; i < table.options.size(); ++i)
        if (table.options[i].digit_shorts) return i;
    return NOT_FOUND;
}

// Whether argv element `element` spells `--NAME` or `--NAME=...` in full.
bool spells_in_full(const char* element, const char* name) {
    if (std::strncmp(element, "--", 2) != 0) return false;
    const size_t length = std::strlen(name);
    return std::strncmp(element + 2, name, length) == 0 &&
           (element[2 + length] == '\0' || element[2 + length] == '=');
}

void add_number(text_buffer* b, uint64_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    add(b, digits);
}

// The spelling an error names: -T as written, or --long.
void add_spelling(text_buffer* b, const option_record& r, char letter) {
    if (letter != 0) {
        const char spelled[] = {'-', letter};
        add(b, spelled, 2);
    } else {
        add(b, "--");
        add(b, r.long_name);
    }
}

} // namespace

option_parse_error parse_options(const option_table& table, int argc, char** argv,
                                 const option_visitor& visitor) {
    assert(table.options.size() <= OPTION_TABLE_MAX);
    // A leading '-' has getopt_long hand back operands in place, as code 1,
    // so the first error is the first on the command line whatever
    // POSIXLY_CORRECT says; the ':' after it tells a missing value from an
    // unknown option.
    char shorts[3 * OPTION_TABLE_MAX + 16] = "-:";
    size_t short_count = 2;
    option longs[OPTION_TABLE_MAX + 1];
    for (size_t i = 0; i < table.options.size(); ++i) {
        const option_record& r = table.options[i];
        assert(r.long_name != nullptr);
        assert(r.short_name != '?' && r.short_name != ':' && r.short_name != '-');
        longs[i] = {r.long_name, takes_value(r) ? required_argument : no_argument, nullptr,
                    LONG_CODE_BASE + int(i)};
        if (r.short_name != 0) {
            shorts[short_count++] = r.short_name;
            if (takes_value(r)) shorts[short_count++] = ':';
        }
        if (r.digit_shorts) {
            assert(r.numeric && takes_value(r) && r.high <= 9);
            for (uint64_t digit = r.low; digit <= r.high; ++digit)
                shorts[short_count++] = char('0' + digit);
        }
    }
    shorts[short_count] = '\0';
    longs[table.options.size()] = {nullptr, 0, nullptr, 0};

    option_parse_error error;
    size_t operand_count = 0;
    const size_t operands_max = table.more_operands != nullptr ? size_t(-1) : table.operands.size();
    const auto add_operand = [&](const char* text) {
        if (operand_count == operands_max) {
            error.error = option_error::too_many_operands;
            return false;
        }
        ++operand_count;
        visitor.on_operand(visitor.context, text);
        return true;
    };
    // Zero, not one: glibc and MinGW-w64 alike then forget everything of an
    // earlier parse, a half-read bundle of short options included.
    optind = 0;
    opterr = 0;
    // Where the last digit option was read, to refuse "-12": a user of other
    // compressors means level 12 by it, not level 1 then level 2.
    int digit_at = -1;
    for (;;) {
        // The element getopt_long reads from; a long option always starts one.
        const int at = optind > 1 ? optind : 1;
        const int code = getopt_long(argc, argv, shorts, longs, nullptr);
        if (code == -1) break;
        if (code == 1) {
            if (!add_operand(optarg)) return error;
            continue;
        }
        const bool failed = code == '?' || code == ':';
        // optopt is the failed option's code, or 0 for an unknown long option.
        const int which = failed ? optopt : code;
        size_t index = NOT_FOUND;
        char letter = 0;
        if (which >= LONG_CODE_BASE) {
            index = size_t(which - LONG_CODE_BASE);
            // getopt_long also takes an abbreviation that fits one option;
            // taking only the full name keeps a command line meaning the same
            // when a later version adds an option that shares the prefix.
            if (!spells_in_full(argv[at], table.options[index].long_name)) {
                error.error = option_error::unknown_option;
                error.element = argv[at];
                return error;
            }
        } else if (which != 0) {
            index = short_index(table, which);
            letter = char(which);
        }
        if (index == NOT_FOUND) {
            const size_t digits = digit_record(table);
            if (which >= '0' && which <= '9' && digits != NOT_FOUND) {
                error.error = option_error::value_wanted;
                error.index = digits;
            } else {
                error.error = option_error::unknown_option;
                error.letter = char(which);
                error.element = argv[at];
            }
            return error;
        }
        const option_record& r = table.options[index];
        if (failed) {
            // A valued option can only fail for want of its value, a flag
            // only for being given one (--flag=VALUE).
            error.error =
                takes_value(r) ? option_error::value_wanted : option_error::takes_no_value;
            error.index = index;
            error.letter = letter;
            return error;
        }

        const char* value = nullptr;
        uint64_t number = 0;
        const bool digit = is_digit_of(r, which);
        if (digit) {
            if (digit_at == at) {
                error.error = option_error::value_wanted;
                error.index = index;
                return error;
            }
            number = uint64_t(which - '0');
            value = DIGIT_VALUES[number];
        } else if (takes_value(r)) {
            value = optarg;
            if (r.numeric && !parse_number(optarg, r.low, r.high, &number)) {
                error.error = option_error::value_wanted;
                error.index = index;
                error.letter = letter;
                return error;
            }
        }
        digit_at = digit ? at : -1;
        visitor.on_option(visitor.context, index, value, number);
        if (r.ends_parse) return error;
    }
    // After "--", optind is the first of the operands that follow it.
    for (int i = optind; i < argc; ++i)
        if (!add_operand(argv[i])) return error;
    if (operand_count < table.operands.size()) error.error = option_error::missing_operands;
    return error;
}

void format_option_error(const option_table& table, const option_parse_error& error, char* out,
                         size_t size) {
    text_buffer b{out, size};
    add(&b, "");
    switch (error.error) {
    case option_error::none:
        break;
    case option_error::unknown_option:
        add(&b, "unknown option ");
        if (error.letter != 0) {
            const char spelled[] = {'-', error.letter};
            add(&b, spelled, 2);
        } else {
            add(&b, error.element);
        }
        break;
    case option_error::value_wanted: {
        const option_record& r = table.options[error.index];
        add_spelling(&b, r, error.letter);
        if (!r.numeric) {
            add(&b, " needs a value: ");
            add(&b, r.value_name);
        } else if (r.low == 0 && r.high == UINT64_MAX) {
            add(&b, " takes a whole number");
        } else {
            add(&b, " takes a number");
            if (r.unit != nullptr) {
                add(&b, " of ");
                add(&b, r.unit);
            }
            add(&b, " from ");
            add_number(&b, r.low);
            add(&b, " to ");
            add_number(&b, r.high);
        }
        break;
    }
    case option_error::takes_no_value:
        add_spelling(&b, table.options[error.index], error.letter);
        add(&b, " takes no value");
        break;
    case option_error::too_many_operands:
        add(&b, "too many arguments");
        break;
    case option_error::missing_operands: {
        const size_t count = table.operands.size();
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) add(&b, i + 1 == count ? " and " : ", ");
            add(&b, table.operands[i]);
        }
        add(&b, count == 1 ? " is required" : " are required");
        break;
    }
    }
}
