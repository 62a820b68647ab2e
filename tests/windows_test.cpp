// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Archives travel between hosts: what unchunk-pack.exe packs under Wine the
// Linux unchunk extracts exactly, and the other way round. scripts/windows.sh
// runs this with the programs under test set to the Windows build; the Linux
// programs are the ones built beside this test.

namespace fs = std::filesystem;

namespace {

// Line ends of both kinds, every byte value, a file spread over several
// blocks, an empty file, names with spaces and dots, and directories three
// deep: what a text-mode stream or a host's own path rules would alter.
void make_tree(const fs::path& root) {
    std::string every_byte;
    for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
    std::string long_text;
    for (int i = 0; long_text.size() < 700000; ++i)
        long_text += "line " + std::to_string(i % 977) + (i % 3 == 0 ? "\r\n" : "\n");
    fs::create_directories(root / "a" / "b c" / "d.e");
    fs::create_directories(root / "empty dir");
    write_file(root / "crlf.txt", "one\r\ntwo\r\n\r\nthree\n\r");
    write_file(root / "bytes.bin", every_byte + every_byte);
    write_file(root / "a" / "empty", "");
    write_file(root / "a" / "b c" / "long.txt", long_text);
    write_file(root / "a" / "b c" / "d.e" / "x.tar.gz", "\x1F\x8B\x08\0\0\0\0\0");
    write_file(root / "a" / "b c" / "d.e" / "name with  spaces", "spaces");
}

// The paths whose files differ between the two directories, or that only
// one holds. Regular files only: an empty directory is not an archive entry.
std::vector<std::string> differing_files(const fs::path& one, const fs::path& other) {
    std::map<std::string, std::string> files;
    for (const auto& [path, content] : tree_of(one))
        if (content != "<dir>") files[path] = content;
    std::vector<std::string> differing;
    for (const auto& [path, content] : tree_of(other)) {
        if (content == "<dir>") continue;
        const auto found = files.find(path);
        if (found == files.end() || found->second != content) differing.push_back(path);
        if (found != files.end()) files.erase(found);
    }
    for (const auto& [path, content] : files) differing.push_back(path);
    return differing;
}

TEST(CrossHost, EachHostExtractsTheOthersArchiveExactly) {
    if (!programs_are_for_windows())
        GTEST_SKIP() << "needs the Windows programs: scripts/windows.sh runs this with "
                        "UNCHUNK_HOST=windows";
    scratch_dir s;
    const fs::path tree = s.root / "tree";
    make_tree(tree);
    fs::create_directory(s.root / "from_windows");
    fs::create_directory(s.root / "from_linux");

    const program_run windows_pack = run_program("unchunk-pack", {"w.unchunk", "tree"}, s.root);
    ASSERT_EQ(windows_pack.status, 0) << windows_pack.err;
    // The empty directory is the one thing left out, in the same words on
    // both hosts; Windows' standard error ends its lines in "\r\n".
    std::string windows_warnings = windows_pack.err;
    std::erase(windows_warnings, '\r');
    EXPECT_EQ(windows_warnings, "unchunk-pack: warning: tree/empty dir: empty directory not stored "
                                "(the archive holds files only)\n");
    const program_run linux_pack = run_linux_program("unchunk-pack", {"l.unchunk", "tree"}, s.root);
    ASSERT_EQ(linux_pack.status, 0) << linux_pack.err;
    EXPECT_EQ(linux_pack.err, windows_warnings);
    // The same tree, the same order, the same encoder: the same bytes.
    EXPECT_TRUE(read_file(s.root / "w.unchunk") == read_file(s.root / "l.unchunk"));

    const program_run linux_extract =
        run_linux_program("unchunk", {"../w.unchunk"}, s.root / "from_windows");
    EXPECT_EQ(linux_extract.status, 0);
    EXPECT_EQ(differing_files(s.root / "from_windows", tree), std::vector<std::string>{});

    const program_run windows_extract =
        run_program("unchunk", {"../l.unchunk"}, s.root / "from_linux");
    EXPECT_EQ(windows_extract.status, 0);
    EXPECT_EQ(windows_extract.err, "");
    EXPECT_EQ(differing_files(s.root / "from_linux", tree), std::vector<std::string>{});
    // The listing is the same bytes on both hosts: "\n" line ends, no "\r".
    EXPECT_EQ(windows_extract.out, linux_extract.out);
    EXPECT_EQ(windows_extract.out.find('\r'), std::string::npos);
}

} // namespace
