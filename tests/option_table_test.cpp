// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/option_strings.h"

namespace {

// A program unlike the packer: one operand, a value that is no number, a
// digit range not starting at 1, and a usage too long for one line.
const option_record LISTER_OPTIONS[] = {
    {.long_name = "all", .short_name = 'a', .help = "list every entry"},
    {.long_name = "output",
     .value_name = "FILE",
     .help = "write the listing to FILE instead of standard output, creating it if needed and "
             "replacing what it held"},
    {.long_name = "speed",
     .value_name = "N",
     .help = "how fast",
     .numeric = true,
     .low = 2,
     .high = 4,
     .digit_shorts = true},
    {.long_name = "include-entries-whose-names-are-long", .help = "no entry left out"},
    {.long_name = "help", .help = "print this help", .ends_parse = true},
};
// The single required operand: the usage prints it after the bracketed options, and a parse with
// no words at all fails with "ARCHIVE is required".
const char* const LISTER_OPERANDS[] = {"ARCHIVE"};
// closing, statuses and more_operands are left unset here; the tests below copy LISTER and set
// them on the copy, so every other test sees this plain form.
const option_table LISTER = {
    .program = "lister",
    .summary = "Lists ARCHIVE.",
    .options = LISTER_OPTIONS,
    .operands = LISTER_OPERANDS,
};

// argv[0] is prepended because parse_command_line receives argc counting it. argv points into the
// strings of words, which lives until the function returns, and ends with nullptr as a real argv
// does.
parsed_command_line parse(std::vector<std::string> words) {
    words.insert(words.begin(), "lister");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_command_line(LISTER, int(words.size()), argv.data());
}

// The usage wraps between bracketed items, never inside one; the help lines
// line up on the widest spelling and wrap their text below it.
TEST(OptionTable, RendersUsageAndHelpFromTheTable) {
    // The second line is indented by the width of "usage: lister ", so wrapped items start under
    // the first one. --help, the record with ends_parse, gets a usage line of its own.
    const std::string usage = "usage: lister [--all] [--output FILE] [--speed N]\n"
                              "              [--include-entries-whose-names-are-long] ARCHIVE\n"
                              "       lister --help\n";
    EXPECT_EQ(render_usage(LISTER), usage);
    // The option column is as wide as "-2..-4, --speed N", the widest spelling that fits, plus two
    // spaces. The longer --include name pushes its text onto the next line at that column. -2..-4
    // comes from low, high and digit_shorts. The "--" row has no record in the table.
    EXPECT_EQ(render_help(LISTER),
              usage + "Lists ARCHIVE.\n"
                      "\n"
                      "  -a, --all          list every entry\n"
                      "      --output FILE  write the listing to FILE instead of standard output,\n"
                      "                     creating it if needed and replacing what it held\n"
                      "  -2..-4, --speed N  how fast\n"
                      "      --include-entries-whose-names-are-long\n"
                      "                     no entry left out\n"
                      "      --help         print this help\n"
                      "      --             end of options\n");

    // The closing paragraph wraps from the first column; the statuses line
    // up on the widest.
    option_table closed = LISTER;
    // The status column takes the width of "128+N", so "0" is padded to line up with it.
    const status_record statuses[] = {
        {"0", "listed"}, {"128+N", "signal N ended the run, and the listing is cut where it was"}};
    closed.closing = "With ARCHIVE alone the lister lists every entry of the archive, and nothing "
                     "else is printed at all.";
    closed.statuses = statuses;
    const std::string help = render_help(closed);
    const std::string ending = "      --             end of options\n"
                               "\n"
                               "With ARCHIVE alone the lister lists every entry of the archive, "
                               "and nothing\n"
                               "else is printed at all.\n"
                               "\n"
                               "Exit status:\n"
                               "  0      listed\n"
                               "  128+N  signal N ended the run, and the listing is cut where it "
                               "was\n";
    // This keeps the substr below from starting before the beginning when the help is shorter than
    // the expected ending.
    ASSERT_GE(help.size(), ending.size());
    EXPECT_EQ(help.substr(help.size() - ending.size()), ending);
}

TEST(OptionTable, ParsesInOrderAndBuildsMessagesFromTheRecord) {
    // "-a3" is -a followed by the digit short -3 for --speed (index 2, number 3). The operand
    // "x.arc" does not stop option parsing. "--output=" gives index 1 with an empty value.
    // "--speed" takes "4" from the next word. Options are kept in command-line order, giving the
    // indices 0, 2, 1, 2.
    const parsed_command_line good = parse({"-a3", "x.arc", "--output=", "--speed", "4"});
    EXPECT_EQ(good.error, "");
    ASSERT_EQ(good.options.size(), 4u);
    EXPECT_EQ(good.options[0].index, 0u);
    EXPECT_EQ(good.options[1].index, 2u);
    EXPECT_EQ(good.options[1].number, 3u);
    EXPECT_EQ(good.options[2].index, 1u);
    EXPECT_EQ(good.options[2].value, "");
    EXPECT_EQ(good.options[3].number, 4u);
    EXPECT_EQ(good.operands, std::vector<std::string>{"x.arc"});

    // "-1" is below low, and its error names the long spelling and the range. "--include" is not
    // taken as a shortening of the long option. A second operand is too many because LISTER sets
    // no more_operands.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{}, "ARCHIVE is required"},
        {{"x.arc", "--output"}, "--output needs a value: FILE"},
        {{"-1", "x.arc"}, "--speed takes a number from 2 to 4"},
        {{"--speed", "5", "x.arc"}, "--speed takes a number from 2 to 4"},
        {{"--include", "x.arc"}, "unknown option --include"},
        {{"x.arc", "y.arc"}, "too many arguments"},
    };
    for (const auto& [args, error] : bad) EXPECT_EQ(parse(args).error, error) << args.size();
}

} // namespace

namespace {

// Operands past the required ones, any number of them, where the table
// names them; too many where it does not.
TEST(OptionTable, TakesMoreOperandsOnlyWhereTheTableNamesThem) {
    // Only more_operands differs from LISTER, so the program name in the usage stays "lister"
    // whatever argv[0] says.
    option_table picker = LISTER;
    picker.more_operands = "NAME";
    // argv[0] is part of words here. "-a" after an operand is still an option, and after "--" the
    // word "-two" becomes an operand.
    std::vector<std::string> words = {"picker", "x.arc", "-a", "one", "--", "-two"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const parsed_command_line many = parse_command_line(picker, int(words.size()), argv.data());
    EXPECT_EQ(many.error, "");
    EXPECT_EQ(many.operands, (std::vector<std::string>{"x.arc", "one", "-two"}));
    // The same argv against LISTER, which names no extra operands, fails on the second operand.
    EXPECT_EQ(parse_command_line(LISTER, int(words.size()), argv.data()).error,
              "too many arguments");

    std::string usage;
    // render_short_usage writes through a callback and a context pointer. The lambda captures
    // nothing and reaches the string only through that context.
    render_short_usage(picker, {[](void* context, const char* text, size_t length) {
                                    static_cast<std::string*>(context)->append(text, length);
                                },
                                &usage});
    // The short form folds every option into [OPTION...] and marks the extra operands as
    // repeatable.
    EXPECT_EQ(usage, "usage: lister [OPTION...] ARCHIVE [NAME...]\n");
    EXPECT_NE(render_usage(picker).find(" ARCHIVE [NAME...]\n"), std::string::npos);
}

} // namespace
