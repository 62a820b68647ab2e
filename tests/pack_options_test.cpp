// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pack/pack_options.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

pack_command_line parse(const std::vector<std::string>& args) {
    std::vector<std::string> words = {"unchunk-pack"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_pack_command_line(int(words.size()), argv.data());
}

// Every field, one per line, so that a failure shows which differ.
std::string fields(const pack_command_line& c) {
    std::ostringstream out;
    const encode_options& e = c.options.encode;
    out << "store " << c.options.store << "\ndedupe " << c.options.dedupe << "\nthreads "
        << c.options.threads << "\nlevel " << e.level << "\nblock_size " << e.block_size
        << "\nmatch_extra_bits " << e.match_extra_bits << "\nvary " << e.vary << "\nseed " << e.seed
        << "\nquiet " << c.quiet << "\nverbose " << c.verbose << "\nhelp " << c.help << "\nversion "
        << c.version << "\narchive '" << c.archive << "'\ndir '" << c.dir << "'\nerror '" << c.error
        << "'\n";
    return out.str();
}

// What `unchunk-pack a d` asks for: the library's defaults, a thread per processor.
pack_command_line plain() {
    pack_command_line c;
    c.options.threads = std::max(1u, std::thread::hardware_concurrency());
    c.archive = "a";
    c.dir = "d";
    return c;
}

struct parse_case {
    std::vector<std::string> args;
    // What the arguments change from plain(); null for an error.
    void (*change)(pack_command_line&);
    std::string error;
};

const parse_case CASES[] = {
    {{"a", "d"}, [](pack_command_line&) {}, ""},
    {{"--store", "--no-dedupe", "--quiet", "--verbose", "a", "d"},
     [](pack_command_line& c) {
         c.options.store = true;
         c.options.dedupe = false;
         c.quiet = c.verbose = true;
     },
     ""},
    {{"--level", "5", "--match-price", "0", "--threads", "256", "--block-size", "4294967295",
      "--seed", "18446744073709551615", "a", "d"},
     [](pack_command_line& c) {
         c.options.encode.level = 5;
         c.options.encode.match_extra_bits = 0;
         c.options.threads = 256;
         c.options.encode.block_size = 4294967295u;
         c.options.encode.vary = true;
         c.options.encode.seed = 18446744073709551615u;
     },
     ""},
    {{"--level=1", "--match-price=64", "--threads=1", "--block-size=1", "--seed=0", "a", "d"},
     [](pack_command_line& c) {
         c.options.encode.level = 1;
         c.options.encode.match_extra_bits = 64;
         c.options.threads = 1;
         c.options.encode.block_size = 1;
         c.options.encode.vary = true;
     },
     ""},
    {{"-qv", "a", "d"}, [](pack_command_line& c) { c.quiet = c.verbose = true; }, ""},
    {{"-T4", "a", "d"}, [](pack_command_line& c) { c.options.threads = 4; }, ""},
    {{"-T", "4", "a", "d"}, [](pack_command_line& c) { c.options.threads = 4; }, ""},
    // The last level given counts, whichever way it is written.
    {{"--level", "5", "-3", "a", "d"},
     [](pack_command_line& c) { c.options.encode.level = 3; },
     ""},
    {{"-2", "-5", "a", "d"}, [](pack_command_line& c) { c.options.encode.level = 5; }, ""},
    {{"-q1T2", "a", "d"},
     [](pack_command_line& c) {
         c.quiet = true;
         c.options.encode.level = 1;
         c.options.threads = 2;
     },
     ""},
    {{"a", "--store", "d", "-q"},
     [](pack_command_line& c) {
         c.options.store = true;
         c.quiet = true;
     },
     ""},
    {{"--", "--help", "d"}, [](pack_command_line& c) { c.archive = "--help"; }, ""},
    {{"-q", "--", "-a", "d"},
     [](pack_command_line& c) {
         c.quiet = true;
         c.archive = "-a";
     },
     ""},
    {{"-", "d"}, [](pack_command_line& c) { c.archive = "-"; }, ""},
    // Help and version end the parse: nothing after them counts.
    {{"--help", "x", "y", "z", "--frobnicate"},
     [](pack_command_line& c) {
         c.help = true;
         c.archive = c.dir = "";
     },
     ""},
    {{"a", "d", "-h"}, [](pack_command_line& c) { c.help = true; }, ""},
    {{"-qV"},
     [](pack_command_line& c) {
         c.quiet = c.version = true;
         c.archive = c.dir = "";
     },
     ""},
    {{"--version", "--level", "9"},
     [](pack_command_line& c) {
         c.version = true;
         c.archive = c.dir = "";
     },
     ""},

    {{}, nullptr, "ARCHIVE and DIR are required"},
    {{"a"}, nullptr, "ARCHIVE and DIR are required"},
    {{"a", "d", "x"}, nullptr, "too many arguments"},
    // The first mistake on the line is the one reported.
    {{"a", "d", "x", "--frobnicate"}, nullptr, "too many arguments"},
    {{"a", "d", "x", "--help"}, nullptr, "too many arguments"},
    {{"--frobnicate", "a", "d", "x"}, nullptr, "unknown option --frobnicate"},
    {{"--frobnicate=1", "a", "d"}, nullptr, "unknown option --frobnicate=1"},
    {{"-x", "a", "d"}, nullptr, "unknown option -x"},
    {{"-qx", "a", "d"}, nullptr, "unknown option -x"},
    // An abbreviation could mean another option in a later version.
    {{"--sto", "a", "d"}, nullptr, "unknown option --sto"},
    {{"--lev", "3", "a", "d"}, nullptr, "unknown option --lev"},
    {{"--store=yes", "a", "d"}, nullptr, "--store takes no value"},
    {{"--level", "0", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"--level=6", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"--level", "+3", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"--level", " 3", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"--level=", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"-6", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"-0", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    // Level 12 to a user of other compressors, not 1 then 2.
    {{"-12", "a", "d"}, nullptr, "--level takes a number from 1 to 5"},
    {{"--match-price", "65", "a", "d"},
     nullptr,
     "--match-price takes a number of bits from 0 to 64"},
    {{"--threads", "257", "a", "d"}, nullptr, "--threads takes a number from 1 to 256"},
    {{"-T0", "a", "d"}, nullptr, "-T takes a number from 1 to 256"},
    {{"--block-size", "0", "a", "d"},
     nullptr,
     "--block-size takes a number of bytes from 1 to 4294967295"},
    {{"--block-size", "4294967296", "a", "d"},
     nullptr,
     "--block-size takes a number of bytes from 1 to 4294967295"},
    {{"--seed", "-1", "a", "d"}, nullptr, "--seed takes a whole number"},
    {{"--seed", "12x", "a", "d"}, nullptr, "--seed takes a whole number"},
    {{"--seed", "18446744073709551616", "a", "d"}, nullptr, "--seed takes a whole number"},
    // A missing value, and an option where the value should be.
    {{"a", "d", "--seed"}, nullptr, "--seed takes a whole number"},
    {{"a", "d", "-T"}, nullptr, "-T takes a number from 1 to 256"},
    {{"--threads", "--quiet", "a", "d"}, nullptr, "--threads takes a number from 1 to 256"},
};

TEST(PackOptions, ParsesEachCommandLineOrSaysWhatIsWrong) {
    for (const parse_case& c : CASES) {
        std::string label;
        for (const std::string& a : c.args) label += "'" + a + "' ";
        pack_command_line expected = plain();
        if (c.change != nullptr) {
            c.change(expected);
            EXPECT_EQ(fields(parse(c.args)), fields(expected)) << label;
        } else {
            EXPECT_EQ(parse(c.args).error, c.error) << label;
        }
    }
}

// getopt_long keeps its place inside a bundle of short options between calls;
// a second parse must not go on from where an error left the first.
TEST(PackOptions, ParsesAfreshAfterAnErrorInsideABundle) {
    EXPECT_EQ(parse({"-xq", "a", "d"}).error, "unknown option -x");
    EXPECT_EQ(fields(parse({"a", "d"})), fields(plain()));
    EXPECT_EQ(parse({"-Tq", "a", "d"}).error, "-T takes a number from 1 to 256");
    EXPECT_EQ(fields(parse({"-v", "a", "d"})), fields([] {
                  pack_command_line c = plain();
                  c.verbose = true;
                  return c;
              }()));
}

// The program says what the parser says: a usage error and the usage on
// standard error with status 2, help on standard output; and a command line
// the parser takes packs. Under scripts/windows.sh this runs the Windows
// build, whose getopt_long is MinGW-w64's.
// The Windows programs' standard streams are in text mode, which ends each
// line with "\r\n"; the Linux ones must have no "\r" at all.
std::string newlines_as_written(std::string text) {
    if (!programs_are_for_windows()) return text;
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(PackOptions, TheProgramActsOnWhatTheParserSays) {
    scratch_dir s;
    fs::create_directories(s.root / "d");
    write_file(s.root / "d" / "f", "content");
    const option_table& table = pack_option_table();
    for (const parse_case& c : CASES) {
        std::string label;
        for (const std::string& a : c.args) label += "'" + a + "' ";
        const program_run r = run_program("unchunk-pack", c.args, s.root);
        if (c.change == nullptr) {
            EXPECT_EQ(r.status, 2) << label;
            EXPECT_EQ(r.err,
                      newlines_as_written("unchunk-pack: " + c.error + "\n" + render_usage(table)))
                << label;
            EXPECT_EQ(r.out, "") << label;
            continue;
        }
        const pack_command_line parsed = parse(c.args);
        EXPECT_EQ(r.status, 0) << label << r.err;
        if (parsed.help) {
            EXPECT_EQ(r.out, newlines_as_written(render_help(table))) << label;
        } else if (parsed.version) {
            EXPECT_EQ(r.out, newlines_as_written("unchunk-pack " UNCHUNK_VERSION "\n")) << label;
        } else {
            EXPECT_EQ(r.out, "") << label;
            EXPECT_TRUE(fs::is_regular_file(s.root / parsed.archive)) << label;
            fs::remove(s.root / parsed.archive);
        }
    }
}

} // namespace
