// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cli/option_strings.h"
#include "common/archive_format.h"
#include "extract/unchunk_options.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/listing_line.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/run_program.h"

// unchunk's option forms, one table per option: an archive, the arguments,
// and what must come of them on standard output, on standard error, on disk
// and in the status. The one-argument form runs on the same archive for
// comparison.

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

constexpr int COMPLETE = 0, INCOMPLETE = 1, CANNOT_START = 255;

// One entry of every kind an option tells apart.
struct mixed_entry {
    std::string name;
    std::string content; // what a reader gets of it, in full or as far as it goes
    uint32_t crc;
    uint32_t unpacked;
    uint32_t packed;
};

const std::string ALPHA = "alpha";
const std::string GAMMA = "gamma";

// The archive's entries with the data each one has, in archive order.
struct mixed_archive {
    bytes archive;
    std::vector<mixed_entry> entries;
    std::string listing() const {
        std::string out;
        for (const mixed_entry& e : entries)
            out += listing_line(e.crc, e.unpacked, e.packed, e.name);
        return out;
    }
    std::string line(const std::string& name) const {
        for (const mixed_entry& e : entries)
            if (e.name == name) return listing_line(e.crc, e.unpacked, e.packed, e.name);
        throw std::invalid_argument(name);
    }
};

// a.txt stored; docs\b.txt compressed; docs\c.bin stored with a wrong crc;
// bad a damaged stream; short a stream shorter than its entry; over its data
// past the archive's end; ..\up a name that leads out, its data sound.
const mixed_archive& mixed() {
    static const mixed_archive m = [] {
        const bytes stream = compressible_stream();
        const bytes damaged = good_then_damaged_stream();
        const uint32_t n = uint32_t(stream.size());
        const uint32_t d = uint32_t(damaged.size());
        const uint32_t at_alpha = FIRST_CHUNK_DATA;
        const uint32_t at_stream = at_alpha + uint32_t(ALPHA.size());
        const uint32_t at_gamma = at_stream + n;
        const uint32_t at_damaged = at_gamma + uint32_t(GAMMA.size());
        const bytes data = cat({text(ALPHA), stream, text(GAMMA), damaged});
        const uint32_t crc_alpha = reference_crc32(ALPHA);
        const uint32_t crc_text = reference_crc32(COMPRESSIBLE);
        const uint32_t wrong = reference_crc32(GAMMA) ^ 0x10;
        mixed_archive out;
        out.entries = {
            {"a.txt", ALPHA, crc_alpha, 5, 5},
            {"docs\\b.txt", COMPRESSIBLE, crc_text, uint32_t(COMPRESSIBLE.size()), n},
            {"docs\\c.bin", GAMMA, wrong, 5, 5},
            {"bad", "key", 0x77, 6, d},
            {"short", COMPRESSIBLE, crc_text, 30, n},
            {"over", "", 0x99, 4, 4},
            {"..\\up", ALPHA, crc_alpha, 5, 5},
        };
        const uint32_t offsets[] = {at_alpha,  at_stream, at_gamma, at_damaged,
                                    at_stream, 0x10000,   at_alpha};
        std::vector<entry_fields> fields;
        for (size_t i = 0; i < out.entries.size(); ++i) {
            const mixed_entry& e = out.entries[i];
            fields.push_back({e.crc, offsets[i], e.unpacked, e.packed, e.name});
        }
        out.archive = cat({chunk(CHUNK_TYPE_DATA, data), file_table(fields)});
        return out;
    }();
    return m;
}

// The files a full extraction of the mixed archive makes in the one-argument
// form, which writes what there is of a damaged or short entry.
tree mixed_files() {
    return {{"a.txt", ALPHA},      {"docs", "<dir>"}, {"docs/b.txt", COMPRESSIBLE},
            {"docs/c.bin", GAMMA}, {"bad", "key"},    {"short", COMPRESSIBLE}};
}

// The files the option forms make of it: nothing cut short.
tree mixed_whole_files() {
    tree files = mixed_files();
    files.erase("bad");
    files.erase("short");
    return files;
}

struct cli_case {
    std::string label;
    std::vector<std::string> args; // "A" stands for the archive's path
    std::string out;
    std::string err;
    tree files; // what the working directory holds afterwards
    int status;
    std::function<void(const fs::path&)> prepare = nullptr;
    const bytes* archive = nullptr; // the mixed archive when null
};

void check(const cli_case& c) {
    SCOPED_TRACE(c.label);
    scratch_dir s;
    const fs::path archive = s.root / "archive.bin";
    const fs::path cwd = s.root / "work";
    fs::create_directory(cwd);
    const bytes& content = c.archive != nullptr ? *c.archive : mixed().archive;
    write_file(archive, std::string(content.begin(), content.end()));
    if (c.prepare) c.prepare(cwd);
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
        if (a == "A") a = archive.string();
    const program_run r = run_program("unchunk", args, cwd);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(tree_of(cwd), c.files);
}

std::string message(const std::string& name, const std::string& reason) {
    return "unchunk: " + name + ": " + reason + "\n";
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

TEST(UnchunkList, ListsTheSelectedEntriesAndDecodesNone) {
    const mixed_archive& m = mixed();
    const cli_case cases[] = {
        // Its damaged, short and outlying entries are no failure: nothing is decoded.
        {"all", {"-l", "A"}, m.listing(), "", {}, COMPLETE},
        {"long form, options after the archive", {"A", "--list"}, m.listing(), "", {}, COMPLETE},
        {"the mode given twice is no conflict",
         {"-l", "A", "--list"},
         m.listing(),
         "",
         {},
         COMPLETE},
        {"a slash matches a backslash",
         {"-l", "A", "docs/*"},
         m.line("docs\\b.txt") + m.line("docs\\c.bin"),
         "",
         {},
         COMPLETE},
        {"set, question mark, and an exclusion after the selection",
         {"-l", "A", "[ab]*", "s????", "-x", "b*"},
         m.line("a.txt") + m.line("short"),
         "",
         {},
         COMPLETE},
        {"exclusions repeat, in both spellings",
         {"-l", "-x", "*.*", "--exclude=*o*", "A"},
         m.line("bad"),
         "",
         {},
         COMPLETE},
        {"a pattern that matches nothing",
         {"-l", "A", "nothing*", "a.txt"},
         m.line("a.txt"),
         message("nothing*", "not found in archive"),
         {},
         INCOMPLETE},
        {"quiet", {"-lq", "A"}, "", "", {}, COMPLETE},
        {"a pattern that looks like an option, after --",
         {"-l", "A", "--", "-x"},
         "",
         message("-x", "not found in archive"),
         {},
         INCOMPLETE},
    };
    for (const cli_case& c : cases) check(c);
}

TEST(UnchunkTest, ChecksEveryEntryAndNamesTheBadOnes) {
    const mixed_archive& m = mixed();
    const std::string reasons =
        message("docs\\c.bin", "checksum mismatch (stored " + hex8(m.entries[2].crc) +
                                   ", content " + hex8(reference_crc32(GAMMA)) + ")") +
        message("bad", "damaged stream") + message("short", "short stream") +
        message("over", "data outside the archive");
    const cli_case cases[] = {
        {"all",
         {"-t", "A"},
         m.listing(),
         reasons + "unchunk: tested 7 entries: 3 ok, 4 bad\n",
         {},
         INCOMPLETE},
        {"the good ones, quiet, the mode given twice",
         {"-tq", "--test", "A", "*.txt", "..?up"},
         "",
         "unchunk: tested 3 entries: 3 ok, 0 bad\n",
         {},
         COMPLETE},
    };
    for (const cli_case& c : cases) check(c);
}

// Text of at least `size` bytes that compresses, but not to nothing: lines
// whose numbers do not repeat soon.
std::string large_text(size_t size) {
    std::string text;
    for (uint32_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i * 2654435761u % 1000003) + " of the large entry\n";
    return text;
}

// `files` (name, content) packed into `archive` under `dir`, in blocks of
// 64 KiB, so that a large entry is many blocks.
void pack_in_small_blocks(const fs::path& dir, const std::string& archive,
                          const std::map<std::string, std::string>& files) {
    fs::create_directories(dir / "tree");
    for (const auto& [name, content] : files) write_file(dir / "tree" / name, content);
    const program_run packed =
        run_program("unchunk-pack", {"--block-size", "65536", archive, "tree"}, dir);
    ASSERT_EQ(packed.status, 0) << packed.err;
}

// An entry of many blocks is checked through a room that holds a few of them:
// the CRC it reports for the content must be that of all of it, in order.
TEST(UnchunkTest, ALargeCompressedEntryIsCheckedWhole) {
    scratch_dir s;
    const std::string large = large_text((3u << 20) + 12345);
    ASSERT_NO_FATAL_FAILURE(pack_in_small_blocks(s.root, "a.bin", {{"large.txt", large}}));
    const program_run good = run_program("unchunk", {"-tq", "a.bin"}, s.root);
    EXPECT_EQ(good.status, COMPLETE);
    EXPECT_EQ(good.err, "unchunk: tested 1 entry: 1 ok, 0 bad\n");

    // The stored CRC changed (and with it the name, which it scrambles): the
    // message gives the one computed.
    std::string archive = read_file(s.root / "a.bin");
    const uint32_t crc = reference_crc32(large);
    std::string stored;
    for (int i = 0; i < 4; ++i) stored += static_cast<char>(crc >> (8 * i));
    const size_t at = archive.rfind(stored);
    ASSERT_NE(at, std::string::npos);
    archive[at] = static_cast<char>(archive[at] ^ 1);
    write_file(s.root / "a.bin", archive);
    const program_run bad = run_program("unchunk", {"-tq", "a.bin"}, s.root);
    EXPECT_EQ(bad.status, INCOMPLETE);
    const std::string reason =
        ": checksum mismatch (stored " + hex8(crc ^ 1) + ", content " + hex8(crc) + ")\n";
    EXPECT_TRUE(bad.err.ends_with(reason + "unchunk: tested 1 entry: 0 ok, 1 bad\n")) << bad.err;
}

TEST(UnchunkToStdout, WritesTheContentBackToBackAndNothingElse) {
    const mixed_archive& m = mixed();
    std::string all;
    for (const mixed_entry& e : m.entries) all += e.content;
    // Every byte value, stored: nothing on the way may change one.
    std::string binary;
    for (int i = 0; i < 256; ++i) binary += char(i);
    binary += "\r\n\n\r\x1a";
    const bytes binary_archive =
        cat({chunk(CHUNK_TYPE_DATA, text(binary)),
             file_table({{reference_crc32(binary), FIRST_CHUNK_DATA, uint32_t(binary.size()),
                          uint32_t(binary.size()), "bin"}})});
    const cli_case cases[] = {
        {"selected", {"-p", "A", "*.txt"}, ALPHA + COMPRESSIBLE, "", {}, COMPLETE},
        {"all, the good blocks of a damaged stream included",
         {"--to-stdout", "A"},
         all,
         message("bad", "damaged stream") + message("short", "short stream") +
             message("over", "data outside the archive"),
         {},
         INCOMPLETE},
        {"binary content", {"-p", "A"}, binary, "", {}, COMPLETE, nullptr, &binary_archive},
    };
    for (const cli_case& c : cases) check(c);
}

// Entries of many blocks reach standard output in pieces while they are
// decoded; the pieces must join up to the content, in archive order.
TEST(UnchunkToStdout, ALargeCompressedEntryArrivesWhole) {
    scratch_dir s;
    const std::string large = large_text((5u << 20) + 12345);
    ASSERT_NO_FATAL_FAILURE(
        pack_in_small_blocks(s.root, "a.bin", {{"a_large.txt", large}, {"b_small.txt", "small"}}));
    const program_run r = run_program("unchunk", {"-p", "a.bin"}, s.root);
    EXPECT_EQ(r.status, COMPLETE);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == large + "small") << r.out.size() << " bytes";
}

TEST(UnchunkExtract, TheOptionFormsSayWhyAnEntryIsPassedOver) {
    const mixed_archive& m = mixed();
    const std::string passed_over = message("bad", "damaged stream") +
                                    message("short", "short stream") +
                                    message("over", "data outside the archive");
    const bytes twice = cat({chunk(CHUNK_TYPE_DATA, text("onetwo")),
                             file_table({{1, FIRST_CHUNK_DATA, 3, 3, "d\\f"},
                                         {2, FIRST_CHUNK_DATA + 3, 3, 3, "d/f"}})});
    tree mixed_under_xy;
    for (const auto& [path, content] : mixed_whole_files()) mixed_under_xy["x/y/" + path] = content;
    mixed_under_xy["x"] = mixed_under_xy["x/y"] = "<dir>";
    const cli_case cases[] = {
        // Silent but for the listing, as it always was.
        {"the one-argument form", {"A"}, m.listing(), "", mixed_files(), INCOMPLETE},
        {"quiet",
         {"-q", "A"},
         "",
         message("bad", "damaged stream") + message("short", "short stream") +
             message("over", "data outside the archive") + message("..\\up", "refused name"),
         mixed_whole_files(),
         INCOMPLETE},
        {"into a directory made with its parents",
         {"-d", "x/y", "A", "-x", "..*"},
         m.listing().substr(0, m.listing().size() - m.line("..\\up").size()),
         passed_over,
         mixed_under_xy,
         INCOMPLETE},
        {"kept",
         {"-k", "A", "a.txt", "docs*"},
         m.line("a.txt") + m.line("docs\\b.txt") + m.line("docs\\c.bin"),
         message("a.txt", "exists, kept"),
         {{"a.txt", "old"}, {"docs", "<dir>"}, {"docs/b.txt", COMPRESSIBLE}, {"docs/c.bin", GAMMA}},
         COMPLETE,
         [](const fs::path& cwd) { write_file(cwd / "a.txt", "old"); }},
        // What is only news goes unsaid under -q; a failure is still told.
        {"kept, quietly",
         {"-kq", "A", "a.txt", "bad"},
         "",
         message("bad", "damaged stream"),
         {{"a.txt", "old"}},
         INCOMPLETE,
         [](const fs::path& cwd) { write_file(cwd / "a.txt", "old"); }},
        {"a prefix that is a file",
         {"-q", "A", "docs*"},
         "",
         message("docs\\b.txt", "not a directory: docs") +
             message("docs\\c.bin", "not a directory: docs"),
         {{"docs", "file"}},
         INCOMPLETE,
         [](const fs::path& cwd) { write_file(cwd / "docs", "file"); }},
        // Each separator splits DIR where the host reads it as one.
        {"a directory named with both separators",
         {"-d", "x\\y/z", "A", "a.txt"},
         m.line("a.txt"),
         "",
         programs_are_for_windows()
             ? tree{{"x", "<dir>"}, {"x/y", "<dir>"}, {"x/y/z", "<dir>"}, {"x/y/z/a.txt", ALPHA}}
             : tree{{"x\\y", "<dir>"}, {"x\\y/z", "<dir>"}, {"x\\y/z/a.txt", ALPHA}},
         COMPLETE},
        // The later entry wins, as it always did; '/' in a name separates
        // on every host, here by the file system's own reading.
        {"an earlier entry replaced",
         {"-d", ".", "A"},
         listing_line(1, 3, 3, "d\\f") + listing_line(2, 3, 3, "d/f"),
         message("d/f", "replaces an earlier entry"),
         {{"d", "<dir>"}, {"d/f", "two"}},
         COMPLETE,
         nullptr,
         &twice},
        {"an earlier entry replaced, quietly",
         {"-q", "A"},
         "",
         "",
         {{"d", "<dir>"}, {"d/f", "two"}},
         COMPLETE,
         nullptr,
         &twice},
    };
    for (const cli_case& c : cases) check(c);
}

} // namespace

namespace {

const std::string TRY_HELP = "Try 'unchunk --help'.\n";

TEST(UnchunkUsage, BadCommandLinesSayWhyAndStartNothing) {
    const mixed_archive& m = mixed();
    const std::string help = render_help(unchunk_option_table());
    tree with_help_file = mixed_files();
    with_help_file["--help"] = std::string(m.archive.begin(), m.archive.end());
    const cli_case cases[] = {
        {"no argument",
         {},
         "",
         "usage: unchunk [OPTION...] ARCHIVE [PATTERN...]\n",
         {},
         CANNOT_START},
        {"two modes",
         {"-l", "-t", "A"},
         "",
         "unchunk: --list cannot be used with --test\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"a directory to write nothing in",
         {"-p", "-d", "x", "A"},
         "",
         "unchunk: --output-dir cannot be used with --to-stdout\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"nothing to keep",
         {"-k", "-l", "A"},
         "",
         "unchunk: --keep-old-files cannot be used with --list\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"unknown long",
         {"--bogus", "A"},
         "",
         "unchunk: unknown option --bogus\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"abbreviated",
         {"--lis", "A"},
         "",
         "unchunk: unknown option --lis\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"unknown short in a bundle",
         {"-lz", "A"},
         "",
         "unchunk: unknown option -z\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"missing value",
         {"A", "-d"},
         "",
         "unchunk: -d needs a value: DIR\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"value to a flag",
         {"--list=yes", "A"},
         "",
         "unchunk: --list takes no value\n" + TRY_HELP,
         {},
         CANNOT_START},
        {"no archive",
         {"-l", "--"},
         "",
         "unchunk: ARCHIVE is required\n" + TRY_HELP,
         {},
         CANNOT_START},
        // One argument is always the archive's path, as it was.
        {"a sole option-like argument", {"-l"}, "", "", {}, CANNOT_START},
        {"a file called --help",
         {"./--help"},
         m.listing(),
         "",
         with_help_file,
         INCOMPLETE,
         [](const fs::path& cwd) {
             const bytes& a = mixed().archive;
             write_file(cwd / "--help", std::string(a.begin(), a.end()));
         }},
        {"help", {"--help"}, help, "", {}, COMPLETE},
        {"help wins over the rest", {"-l", "A", "-h"}, help, "", {}, COMPLETE},
        {"version", {"-V"}, "unchunk " UNCHUNK_VERSION "\n", "", {}, COMPLETE},
        {"long version", {"--version"}, "unchunk " UNCHUNK_VERSION "\n", "", {}, COMPLETE},
    };
    for (const cli_case& c : cases) check(c);
}

// What is no archive, each named by its own reason in the option forms
// rather than by a host error that never was; the one-argument form stays
// silent about all of them.
TEST(UnchunkUsage, AnArchiveThatCannotBeOpenedIsNamedWithItsReason) {
    const bool windows = programs_are_for_windows();
    const bool root = geteuid() == 0;
    struct open_case {
        std::string label;
        std::string path; // as given, from the run's directory
        std::string reason;
        std::function<void(const fs::path&)> make; // makes `path` there
        bool runs;
    };
    const auto file_of_size = [](uint64_t size) {
        return [size](const fs::path& p) {
            write_file(p, "");
            fs::resize_file(p, size);
        };
    };
    const open_case cases[] = {
        {"a directory", "dir", "Is a directory", [](const fs::path& p) { fs::create_directory(p); },
         true},
        {"an empty file", "empty", "Empty file", file_of_size(0), true},
        // Sparse: no byte of it is written or read.
        {"a file past the format's offsets", "huge", "Too large for an archive (4 GiB or more)",
         file_of_size(ARCHIVE_SIZE_LIMIT), true},
        {"a device", windows ? "NUL" : "/dev/null", "Not a regular file", nullptr, true},
        // The open must not wait for a writer.
        {"a FIFO", "fifo", "Not a regular file",
         [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, !windows},
        // The host's own words, which differ between hosts.
        {"nothing", "missing.bin", "No such file or directory", nullptr, !windows},
        {"an unreadable file", "secret", "Permission denied",
         [](const fs::path& p) {
             write_file(p, "x");
             fs::permissions(p, fs::perms::none);
         },
         !windows && !root},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.runs) continue;
        scratch_dir s;
        if (c.make) c.make(s.root / c.path);
        const program_run r = run_program("unchunk", {"-l", c.path}, s.root);
        EXPECT_EQ(r.status, CANNOT_START);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message(c.path, "cannot open as an archive: " + c.reason));
        const program_run sole = run_program("unchunk", {c.path}, s.root);
        EXPECT_EQ(sole.status, CANNOT_START);
        EXPECT_EQ(sole.out + sole.err, "");
    }
}

// A -d directory that cannot be readied is named with the step that failed,
// where, and that step's own reason.
TEST(UnchunkUsage, AnOutputDirectoryThatCannotBeReadiedSaysWhichStepFailed) {
    const bool windows = programs_are_for_windows();
    const bool root = geteuid() == 0;
    const auto file_at = [](const fs::path& cwd) { write_file(cwd / "f", "file"); };
    const auto read_only = [](const fs::path& cwd) {
        fs::create_directory(cwd / "ro");
        fs::permissions(cwd / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    };
    // Listed but not searched: the test can still walk and remove it.
    const auto locked = [](const fs::path& cwd) {
        fs::create_directory(cwd / "locked");
        fs::permissions(cwd / "locked",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
    const tree ro_dir{{"ro", "<dir>"}};
    struct dir_case {
        cli_case c;
        bool runs;
    };
    const dir_case cases[] = {
        {{"under a directory this user cannot write",
          {"-d", "ro/x", "A"},
          "",
          message("ro/x", "cannot make the directory ro/x: Permission denied"),
          ro_dir,
          CANNOT_START,
          read_only},
         !windows && !root},
        // The first directory that could not be made is the reason, not the
        // ones below it that followed from it.
        {{"deeper under it",
          {"-d", "ro/x/y/z", "A"},
          "",
          message("ro/x/y/z", "cannot make the directory ro/x: Permission denied"),
          ro_dir,
          CANNOT_START,
          read_only},
         !windows && !root},
        {{"a file on the way",
          {"-d", "f/x", "A"},
          "",
          message("f/x", "cannot make the directory f/x: Not a directory"),
          {{"f", "file"}},
          CANNOT_START,
          file_at},
         true},
        {{"a file in its place",
          {"-d", "f", "A"},
          "",
          message("f", "cannot enter the directory f: Not a directory"),
          {{"f", "file"}},
          CANNOT_START,
          file_at},
         true},
        {{"a directory this user cannot enter",
          {"-d", "locked", "A"},
          "",
          message("locked", "cannot enter the directory locked: Permission denied"),
          {{"locked", "<dir>"}},
          CANNOT_START,
          locked},
         !windows && !root},
    };
    for (const dir_case& d : cases) {
        if (!d.runs) continue;
        if (!windows) {
            check(d.c);
            continue;
        }
        // Windows words its errors its own way: the step and the directory
        // named must still be these, the reason the host's.
        SCOPED_TRACE(d.c.label);
        scratch_dir s;
        write_file(s.root / "archive.bin",
                   std::string(mixed().archive.begin(), mixed().archive.end()));
        d.c.prepare(s.root);
        std::vector<std::string> args = d.c.args;
        args.back() = "archive.bin";
        const program_run r = run_program("unchunk", args, s.root);
        const std::string step = d.c.err.substr(0, d.c.err.rfind(": ") + 2);
        EXPECT_EQ(r.status, d.c.status);
        EXPECT_EQ(r.err.rfind(step, 0), 0u) << r.err;
        EXPECT_GT(r.err.size(), step.size() + 1) << "no reason";
    }
}

} // namespace

namespace {

std::vector<nlohmann::json> json_lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "an unfinished line";
        if (end == std::string::npos) break;
        lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

const std::string FFFD = "\xef\xbf\xbd";
// 0xFF is no lead byte in any double-byte page.
const std::string UNDECODED_NOTE =
    "unchunk: note: names in this archive are not UTF-8, and no double-byte code page reads them "
    "all; -e with a single-byte one, such as cp1252 or cp1251, reads any name ('-e list' lists "
    "them)\n";

// Names of every byte 1 to 255, and a few of invalid UTF-8, each read back
// by a JSON parser as the bytes where they are UTF-8 and U+FFFD for each
// other byte, with every field as the entry has it.
TEST(UnchunkJson, EveryNameParsesWithEveryField) {
    struct named {
        std::string name;
        std::string text; // what the parser must give back
    };
    std::vector<named> names;
    for (int b = 1; b < 256; ++b)
        names.push_back({"n" + std::string(1, char(b)) + "x",
                         "n" + (b < 0x80 ? std::string(1, char(b)) : FFFD) + "x"});
    names.push_back({"caf\xc3\xa9 \xc2\x85\xe2\x82", "caf\xc3\xa9 \xc2\x85" + FFFD + FFFD});
    names.push_back({"\xed\xa0\x80\xf0\x9f\x98\x80", FFFD + FFFD + FFFD + "\xf0\x9f\x98\x80"});
    std::vector<entry_fields> fields;
    for (size_t i = 0; i < names.size(); ++i)
        fields.push_back({uint32_t(0x1000 + i), FIRST_CHUNK_DATA, 3, uint32_t(i % 2 == 0 ? 3 : 2),
                          names[i].name});
    const bytes archive = cat({chunk(CHUNK_TYPE_DATA, text("abc")), file_table(fields)});
    scratch_dir s;
    write_file(s.root / "a.bin", std::string(archive.begin(), archive.end()));
    const program_run r = run_program("unchunk", {"--json", "-l", "a.bin"}, s.root);
    EXPECT_EQ(r.status, COMPLETE);
    // Of all the names that are not UTF-8, one note, and only where names
    // are written as UTF-8, as on Linux.
    EXPECT_EQ(r.err, programs_are_for_windows() ? "" : UNDECODED_NOTE);
    const std::vector<nlohmann::json> lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const nlohmann::json& j = lines[i];
        SCOPED_TRACE(lower_hex(names[i].name));
        const nlohmann::json expected = {
            {"index", i},
            {"name", names[i].text},
            {"name_hex", lower_hex(names[i].name)},
            {"crc", 0x1000 + i},
            {"size", 3},
            {"packed_size", i % 2 == 0 ? 3 : 2},
            {"method", i % 2 == 0 ? "stored" : "compressed"},
            {"offset", FIRST_CHUNK_DATA},
            {"result", "listed"},
        };
        EXPECT_EQ(j, expected);
    }
}

// The result word of each entry, per mode, and where the records go.
TEST(UnchunkJson, ResultsPerMode) {
    const mixed_archive& m = mixed();
    scratch_dir s;
    write_file(s.root / "a.bin", std::string(m.archive.begin(), m.archive.end()));
    fs::create_directory(s.root / "w");
    write_file(s.root / "w" / "a.txt", "old");
    struct mode_case {
        std::vector<std::string> args;
        std::vector<std::string> results; // per entry of the mixed archive
        bool records_on_stderr;
    };
    const mode_case cases[] = {
        {{"--json", "-t", "../a.bin"},
         {"ok", "ok", "checksum_mismatch", "damaged", "short", "outside", "ok"},
         false},
        {{"--json", "-k", "../a.bin"},
         {"kept", "written", "written", "damaged", "short", "outside", "refused"},
         false},
        {{"--json", "-p", "../a.bin"},
         {"written", "written", "written", "damaged", "short", "outside", "written"},
         true},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const program_run r = run_program("unchunk", c.args, s.root / "w");
        EXPECT_EQ(r.status, INCOMPLETE);
        std::string records = c.records_on_stderr ? r.err : r.out;
        // The messages share standard error with the records there.
        std::string kept;
        for (size_t at = 0; at < records.size();) {
            const size_t end = records.find('\n', at) + 1;
            if (records.compare(at, 9, "unchunk: ") != 0) kept += records.substr(at, end - at);
            at = end;
        }
        const std::vector<nlohmann::json> lines = json_lines(kept);
        ASSERT_EQ(lines.size(), c.results.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i]["index"], i);
            EXPECT_EQ(lines[i]["result"], c.results[i]) << m.entries[i].name;
        }
    }
}

} // namespace
