// SPDX-License-Identifier: MIT
#include "pack/option_table.h"

#include <getopt.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

// getopt_long hands back a long option as its index plus this: above every
// short letter, and above the 1 that stands for an operand.
constexpr int LONG_CODE_BASE = 256;
// Help and usage lines end before the 80th column, so that a terminal of 80
// columns does not wrap them again.
constexpr size_t LINE_WIDTH = 79;
// A spelling wider than this has its help on a line of its own.
constexpr size_t HELP_SPELLING_WIDTH_MAX = 28;
constexpr size_t NOT_FOUND = size_t(-1);
const char USAGE_HEAD[] = "usage: ";

bool takes_value(const option_record& r) {
    return r.value_name != nullptr;
}

std::string long_spelling(const option_record& r) {
    return std::string("--") + r.long_name;
}

std::string digit_spelling(uint64_t digit) {
    return {'-', char('0' + digit)};
}

// The message for a value that is missing or does not fit.
std::string value_wanted(const std::string& spelling, const option_record& r) {
    if (!r.numeric) return spelling + " needs a value: " + r.value_name;
    if (r.low == 0 && r.high == UINT64_MAX) return spelling + " takes a whole number";
    const std::string unit = r.unit != nullptr ? std::string(" of ") + r.unit : std::string();
    return spelling + " takes a number" + unit + " from " + std::to_string(r.low) + " to " +
           std::to_string(r.high);
}

// A whole decimal number from `text` within [low, high]: no sign, no blank,
// nothing after it.
bool parse_number(const char* text, uint64_t low, uint64_t high, uint64_t& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

size_t short_index(const option_table& table, int letter) {
    for (size_t i = 0; i < table.options.size(); ++i) {
        const option_record& r = table.options[i];
        if (r.short_name != 0 && r.short_name == letter) return i;
        if (r.digit_shorts && letter >= '0' && letter <= '9' && uint64_t(letter - '0') >= r.low &&
            uint64_t(letter - '0') <= r.high)
            return i;
    }
    return NOT_FOUND;
}

size_t digit_record(const option_table& table) {
    for (size_t i = 0; i < table.options.size(); ++i)
        if (table.options[i].digit_shorts) return i;
    return NOT_FOUND;
}

std::string missing_operands(const option_table& table) {
    std::string names;
    const size_t count = table.operands.size();
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) names += i + 1 == count ? " and " : ", ";
        names += table.operands[i];
    }
    return names + (count == 1 ? " is required" : " are required");
}

std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// `words` laid out from column `column` to LINE_WIDTH, later lines indented
// to `column`; a word longer than the room gets a line of its own.
std::string wrap(const std::vector<std::string>& words, size_t column) {
    std::string out;
    size_t at = column;
    for (const std::string& word : words) {
        if (at > column && at + 1 + word.size() > LINE_WIDTH) {
            out += '\n' + std::string(column, ' ');
            at = column;
        }
        if (at > column) {
            out += ' ';
            ++at;
        }
        out += word;
        at += word.size();
    }
    return out;
}

bool any_short(const option_table& table) {
    return std::any_of(table.options.begin(), table.options.end(),
                       [](const option_record& r) { return r.short_name != 0 || r.digit_shorts; });
}

// "-T, --threads N", "-1..-5, --level 1-5", or "    --store" beside options
// that have a short form.
std::string help_spelling(const option_record& r, bool align) {
    std::string out;
    if (r.digit_shorts)
        out = digit_spelling(r.low) + ".." + digit_spelling(r.high) + ", ";
    else if (r.short_name != 0)
        out = std::string("-") + r.short_name + ", ";
    else if (align)
        out = "    ";
    out += long_spelling(r);
    if (takes_value(r)) out += std::string(" ") + r.value_name;
    return out;
}

} // namespace

parsed_command_line parse_command_line(const option_table& table, int argc, char** argv) {
    // A leading '-' has getopt_long hand back operands in place, as code 1,
    // so the first error is the first on the command line whatever
    // POSIXLY_CORRECT says; the ':' after it tells a missing value from an
    // unknown option.
    std::string shorts = "-:";
    std::vector<option> longs;
    for (size_t i = 0; i < table.options.size(); ++i) {
        const option_record& r = table.options[i];
        assert(r.long_name != nullptr);
        assert(r.short_name != '?' && r.short_name != ':' && r.short_name != '-');
        longs.push_back({r.long_name, takes_value(r) ? required_argument : no_argument, nullptr,
                         LONG_CODE_BASE + int(i)});
        if (r.short_name != 0) {
            shorts += r.short_name;
            if (takes_value(r)) shorts += ':';
        }
        if (r.digit_shorts) {
            assert(r.numeric && takes_value(r) && r.high <= 9);
            for (uint64_t digit = r.low; digit <= r.high; ++digit) shorts += char('0' + digit);
        }
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    parsed_command_line out;
    const auto add_operand = [&](const char* text) {
        if (out.operands.size() == table.operands.size()) {
            out.error = "too many arguments";
            return false;
        }
        out.operands.push_back(text);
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
        const int at = std::max(optind, 1);
        const int code = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (code == -1) break;
        if (code == 1) {
            if (!add_operand(optarg)) return out;
            continue;
        }
        const bool failed = code == '?' || code == ':';
        // optopt is the failed option's code, or 0 for an unknown long option.
        const int which = failed ? optopt : code;
        size_t index = NOT_FOUND;
        std::string spelling;
        if (which >= LONG_CODE_BASE) {
            index = size_t(which - LONG_CODE_BASE);
            spelling = long_spelling(table.options[index]);
            // getopt_long also takes an abbreviation that fits one option;
            // taking only the full name keeps a command line meaning the same
            // when a later version adds an option that shares the prefix.
            const std::string_view element = argv[at];
            if (element != spelling && !element.starts_with(spelling + "=")) {
                out.error = "unknown option " + std::string(element);
                return out;
            }
        } else if (which != 0) {
            index = short_index(table, which);
            spelling = std::string("-") + char(which);
        }
        if (index == NOT_FOUND) {
            const size_t digits = digit_record(table);
            if (which >= '0' && which <= '9' && digits != NOT_FOUND)
                out.error =
                    value_wanted(long_spelling(table.options[digits]), table.options[digits]);
            else
                out.error = "unknown option " + (which != 0 ? spelling : std::string(argv[at]));
            return out;
        }
        const option_record& r = table.options[index];
        if (failed) {
            // A valued option can only fail for want of its value, a flag
            // only for being given one (--flag=VALUE).
            out.error = takes_value(r) ? value_wanted(spelling, r) : spelling + " takes no value";
            return out;
        }

        parsed_option o{index, {}, 0};
        const bool digit = r.digit_shorts && which >= '0' && which <= '9';
        if (digit) {
            if (digit_at == at) {
                out.error = value_wanted(long_spelling(r), r);
                return out;
            }
            o.value = std::string(1, char(which));
            o.number = uint64_t(which - '0');
        } else if (takes_value(r)) {
            o.value = optarg;
            if (r.numeric && !parse_number(optarg, r.low, r.high, o.number)) {
                out.error = value_wanted(spelling, r);
                return out;
            }
        }
        digit_at = digit ? at : -1;
        out.options.push_back(std::move(o));
        if (r.ends_parse) return out;
    }
    // After "--", optind is the first of the operands that follow it.
    for (int i = optind; i < argc; ++i)
        if (!add_operand(argv[i])) return out;
    if (out.operands.size() < table.operands.size()) out.error = missing_operands(table);
    return out;
}

std::string render_usage(const option_table& table) {
    const std::string head = std::string(USAGE_HEAD) + table.program + " ";
    std::vector<std::string> items;
    for (const option_record& r : table.options) {
        if (r.ends_parse) continue;
        std::string item = "[--";
        item += r.long_name;
        if (takes_value(r)) item += std::string(" ") + r.value_name;
        item += ']';
        items.push_back(item);
    }
    for (const char* name : table.operands) items.push_back(name);
    std::string out = head + wrap(items, head.size()) + '\n';

    std::string enders;
    for (const option_record& r : table.options)
        if (r.ends_parse) enders += (enders.empty() ? "" : " | ") + long_spelling(r);
    if (!enders.empty())
        out += std::string(std::string_view(USAGE_HEAD).size(), ' ') + table.program + " " +
               enders + '\n';
    return out;
}

std::string render_help(const option_table& table) {
    const bool align = any_short(table);
    std::vector<std::pair<std::string, std::string>> lines;
    for (const option_record& r : table.options) lines.push_back({help_spelling(r, align), r.help});
    lines.push_back({std::string(align ? "    " : "") + "--", "end of options"});
    // Help starts two columns after the widest spelling, but not so far to
    // the right that little room is left: a wider spelling has its help on
    // the next line.
    size_t width = 0;
    for (const auto& [spelling, help] : lines)
        if (spelling.size() <= HELP_SPELLING_WIDTH_MAX) width = std::max(width, spelling.size());
    const size_t column = 2 + width + 2;

    std::string out = render_usage(table) + table.summary + "\n\n";
    for (const auto& [spelling, help] : lines) {
        out += "  " + spelling;
        if (spelling.size() <= width)
            out += std::string(width + 2 - spelling.size(), ' ');
        else
            out += '\n' + std::string(column, ' ');
        out += wrap(words_of(help), column) + '\n';
    }
    return out;
}

std::vector<std::string> option_spellings(const option_record& r) {
    std::vector<std::string> out = {long_spelling(r)};
    if (r.short_name != 0) out.push_back(std::string("-") + r.short_name);
    if (r.digit_shorts)
        for (uint64_t digit = r.low; digit <= r.high; ++digit) out.push_back(digit_spelling(digit));
    return out;
}
