// SPDX-License-Identifier: MIT
// unchunk_repack: unchunk-pack --like's archive and its refusals, with the
// program's own message.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "unchunk.h"

namespace fs = std::filesystem;

namespace {

// Builds `count` lines "row N" with N cycling through 0 to period-1; e.g. count 400, period 17
// repeats rows 0..16, so changing only the period (17 to 19) alters the content while keeping the
// line count.
std::string text_lines(int count, int period) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "row " + std::to_string(i % period) + "\n";
    return text;
}

// An original packed by unchunk-pack and extracted by unchunk into "tree".
struct repack_setup {
    // Declared before `original` and `tree` because members are initialised in declaration order,
    // and both paths are built from `s.root`.
    scratch_dir s;
    fs::path original = s.root / "original.arc";
    fs::path tree = s.root / "tree";

    // The same `pack_args` go to both unchunk-pack and unchunk, so only options both accept (here
    // "-e" with an encoding) can be passed; `jp` is spliced into b's file name so an encoded name
    // is packed.
    explicit repack_setup(const std::vector<std::string>& pack_args = {},
                          const std::string& jp = "") {
        fs::create_directories(s.root / "source" / "sub");
        write_file(s.root / "source" / "a.txt", text_lines(400, 17));
        write_file(s.root / "source" / "sub" / ("b" + jp + ".txt"), text_lines(300, 5));
        write_file(s.root / "source" / "stored", "xyz");
        std::vector<std::string> args = pack_args;
        args.insert(args.end(), {original.string(), "source"});
        EXPECT_EQ(run_program("unchunk-pack", args, s.root).status, 0);
        fs::create_directory(tree);
        std::vector<std::string> extract_args = pack_args;
        extract_args.push_back(original.string());
        EXPECT_EQ(run_program("unchunk", extract_args, tree).status, 0);
    }

    // The `string()` temporaries live until the end of the full call, so the `c_str()` pointers
    // stay valid while `unchunk_repack` runs.
    int repack(const fs::path& archive, const char* encoding, int level, int flags,
               char* message = nullptr, size_t capacity = 0) const {
        return unchunk_repack(original.string().c_str(), archive.string().c_str(),
                              tree.string().c_str(), encoding, level, flags, message, capacity);
    }

    // The caller's options come before "--like", followed by the original, the output archive and
    // the tree, run from `s.root`.
    program_run like(const fs::path& archive, std::vector<std::string> args) const {
        args.insert(args.end(), {"--like", original.string(), archive.string(), tree.string()});
        return run_program("unchunk-pack", args, s.root);
    }
};

// Pairs the API's encoding, level and flags with the command-line arguments expected to mean the
// same, so both paths can be compared byte for byte.
struct repack_case {
    std::string name;
    std::string jp; // in a name, with the encoding
    const char* encoding;
    int level;
    int flags;
    std::vector<std::string> args;
    // Changes the extracted tree before repacking, so the repacked archive has something to differ
    // in.
    void (*edit)(const fs::path& tree);
};

TEST(LibRepack, MakesUnchunkPackLikesArchive) {
    const std::vector<repack_case> cases = {
        {"changed",
         "",
         nullptr,
         0,
         0,
         {},
         [](const fs::path& t) { write_file(t / "a.txt", text_lines(400, 19)); }},
        {"recompressed_at_5",
         "",
         nullptr,
         5,
         UNCHUNK_REPACK_RECOMPRESS,
         {"-5", "--recompress"},
         [](const fs::path& t) { write_file(t / "stored", text_lines(50, 2)); }},
        {"added",
         "",
         nullptr,
         0,
         UNCHUNK_REPACK_ADD_NEW,
         {"--add-new"},
         [](const fs::path& t) { write_file(t / "sub" / "new", "new file"); }},
        {"dropped",
         "",
         nullptr,
         0,
         UNCHUNK_REPACK_DROP_MISSING,
         {"--drop-missing"},
         [](const fs::path& t) { fs::remove(t / "a.txt"); }},
        {"cp932",
         "\xE6\x97\xA5\xE6\x9C\xAC",
         "cp932",
         0,
         0,
         {"-e", "cp932"},
         [](const fs::path& t) { write_file(t / "a.txt", "short now"); }},
    };
    // Each case gets a fresh setup, so one case's edits cannot reach another's tree or original.
    for (const repack_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pack_args;
        if (c.encoding != nullptr) pack_args = {"-e", c.encoding};
        repack_setup r(pack_args, c.jp);
        c.edit(r.tree);
        // Filled beforehand, so the empty-string check below shows that a success clears the
        // message.
        char message[256] = "not cleared";
        ASSERT_EQ(
            r.repack(r.s.root / "api.arc", c.encoding, c.level, c.flags, message, sizeof message),
            UNCHUNK_OK);
        EXPECT_STREQ(message, "");
        ASSERT_EQ(r.like(r.s.root / "cli.arc", c.args).status, 0);
        const std::string repacked = read_file(r.s.root / "api.arc");
        EXPECT_TRUE(repacked == read_file(r.s.root / "cli.arc"));
        // Each edit changes or adds or removes content, so an archive equal to the original would
        // mean the tree was ignored.
        EXPECT_FALSE(repacked == read_file(r.original));
        fs::create_directory(r.s.root / "out");
        // Extracting with the same encoding lets the cp932 name decode back to the name in the
        // tree.
        std::vector<std::string> extract_args =
            c.encoding ? std::vector<std::string>{"-e", c.encoding} : std::vector<std::string>{};
        extract_args.push_back("../api.arc");
        ASSERT_EQ(run_program("unchunk", extract_args, r.s.root / "out").status, 0);
        EXPECT_EQ(tree_of(r.s.root / "out"), tree_of(r.tree));
    }
}

// A refusal writes nothing, and its message is the one unchunk-pack prints,
// names and all, cut to the caller's room.
TEST(LibRepack, RefusalsGiveTheirCodeAndTheWholeMessage) {
    const struct {
        std::string name;
        int expected;
        void (*harm)(const repack_setup& r);
    } cases[] = {
        {"file_missing", UNCHUNK_E_TREE_MISMATCH,
         [](const repack_setup& r) { fs::remove(r.tree / "a.txt"); }},
        {"file_unknown", UNCHUNK_E_TREE_MISMATCH,
         [](const repack_setup& r) { write_file(r.tree / "extra", "x"); }},
        {"original_cut", UNCHUNK_E_ORIGINAL_DAMAGED,
         [](const repack_setup& r) { fs::resize_file(r.original, fs::file_size(r.original) - 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        repack_setup r;
        c.harm(r);
        // The API's message carries no program prefix or newline; the check below adds
        // "unchunk-pack: " and "\n" to match the program's stderr.
        char message[1024];
        EXPECT_EQ(r.repack(r.s.root / "api.arc", nullptr, 0, 0, message, sizeof message),
                  c.expected);
        EXPECT_FALSE(fs::exists(r.s.root / "api.arc"));
        const program_run cli = r.like(r.s.root / "cli.arc", {});
        ASSERT_NE(cli.status, 0);
        EXPECT_EQ("unchunk-pack: " + std::string(message) + "\n", cli.err);

        // Twelve bytes hold eleven characters plus the terminator, so the message is expected to
        // be the full one's first eleven characters.
        char small[12];
        EXPECT_EQ(r.repack(r.s.root / "api.arc", nullptr, 0, 0, small, sizeof small), c.expected);
        EXPECT_EQ(std::string(small), std::string(message).substr(0, sizeof small - 1));
        // With no buffer and zero capacity, the code is still returned.
        EXPECT_EQ(r.repack(r.s.root / "api.arc", nullptr, 0, 0), c.expected);
        // Nothing left beside where the archive would go.
        std::vector<std::string> beside;
        // Only the three setup entries may remain: neither api.arc, nor cli.arc, nor any temporary
        // file is left beside them.
        for (const auto& e : fs::directory_iterator(r.s.root))
            beside.push_back(e.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"original.arc", "source", "tree"}));
    }
}

TEST(LibRepack, ArgumentsRefused) {
    repack_setup r;
    const fs::path out = r.s.root / "out.arc";
    char message[64] = "not cleared";
    // A refused encoding still clears the message, unlike a missing original below, which fills
    // it.
    EXPECT_EQ(r.repack(out, "no-such-encoding", 0, 0, message, sizeof message), UNCHUNK_E_ENCODING);
    EXPECT_STREQ(message, "");
    // Level 6 is refused although 5 is accepted in the repack cases, and flag value 8 is refused
    // as well.
    EXPECT_EQ(r.repack(out, nullptr, 6, 0), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(r.repack(out, nullptr, 0, 8), UNCHUNK_E_ARGUMENT);
    EXPECT_EQ(unchunk_repack(nullptr, "a", "b", nullptr, 0, 0, nullptr, 0), UNCHUNK_E_ARGUMENT);
    // A missing original is reported as not an archive, and its message names the path asked for.
    EXPECT_EQ(unchunk_repack((r.s.root / "none.arc").string().c_str(), out.string().c_str(),
                             r.tree.string().c_str(), nullptr, 0, 0, message, sizeof message),
              UNCHUNK_E_NOT_ARCHIVE);
    EXPECT_NE(std::string(message).find("none.arc"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
