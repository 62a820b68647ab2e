// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/archive_check.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The permission bits of `path`, as the host reports them.
unsigned mode_of(const fs::path& path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The umask the packer, started from here, inherits.
unsigned current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The names of the archive's entries; none if it breaks the container's rules.
std::vector<std::string> entry_names(const fs::path& archive) {
    const std::string image = read_file(archive);
    const checked_archive checked =
        check_archive({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
    EXPECT_EQ(checked.breaches, std::vector<std::string>{});
    std::vector<std::string> names;
    for (const listed_entry& e : checked.entries) names.push_back(e.name);
    return names;
}

} // namespace

// Repacking over an archive keeps its permissions, as tar -cf over an
// existing file does; a new archive gets a new file's.
TEST(PackSafety, ArchivePermissionsAreKeptOrNewFileDefaults) {
    if (programs_are_for_windows()) GTEST_SKIP() << "permissions are ACLs there";
    const unsigned fresh = 0666 & ~current_umask();
    struct case_ {
        const char* what;
        bool exists;
        unsigned before;
        unsigned after;
    };
    // 0640 and 0604 differ from a new file's mode under any usual umask.
    const case_ cases[] = {{"private archive", true, 0600, 0600},
                           {"group-readable archive", true, 0640, 0640},
                           {"other-readable only", true, 0604, 0604},
                           {"no archive yet", false, 0, fresh}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir s;
        fs::create_directories(s.root / "tree");
        write_file(s.root / "tree" / "file", "content");
        if (c.exists) {
            write_file(s.root / "t.unchunk", "an older archive");
            ASSERT_EQ(chmod((s.root / "t.unchunk").c_str(), c.before), 0);
        }
        const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(read_file(s.root / "t.unchunk"), "an older archive");
        EXPECT_EQ(mode_of(s.root / "t.unchunk"), c.after);
    }
}

// The superuser gives the new archive the old one's owner and group too.
TEST(PackSafety, SuperuserKeepsTheArchivesOwnerAndGroup) {
    if (programs_are_for_windows() || geteuid() != 0) GTEST_SKIP() << "needs root to give files";
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    write_file(s.root / "t.unchunk", "an older archive");
    // Ids no account is likely to have, unlike root's own.
    ASSERT_EQ(chown((s.root / "t.unchunk").c_str(), 4242, 4343), 0);
    ASSERT_EQ(chmod((s.root / "t.unchunk").c_str(), 0640), 0);
    const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st;
    ASSERT_EQ(stat((s.root / "t.unchunk").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entry_names(s.root / "t.unchunk"), std::vector<std::string>{"file"});
}

// An archive path that links to a file in the tree: the file is left out with
// a warning naming it and stays as it was; the link becomes the archive.
TEST(PackSafety, ArchiveLinkingIntoTheTreeLeavesTheFileOutWithAWarning) {
    // Wine shows the Windows program a Unix link as the file it leads to.
    if (programs_are_for_windows()) GTEST_SKIP() << "a Unix link is no link under Wine";
    scratch_dir s;
    fs::create_directories(s.root / "tree");
    write_file(s.root / "tree" / "file", "content");
    write_file(s.root / "tree" / "old.unchunk", "an older archive");
    try {
        fs::create_symlink("tree/old.unchunk", s.root / "t.unchunk");
    } catch (const fs::filesystem_error& e) {
        GTEST_SKIP() << "no symbolic link here: " << e.what();
    }
    const program_run r = run_program("unchunk-pack", {"t.unchunk", "tree"}, s.root);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "unchunk-pack: warning: tree/old.unchunk: not packed: t.unchunk links to it; the "
              "new archive replaces the link, not this file\n");
    EXPECT_FALSE(fs::is_symlink(s.root / "t.unchunk"));
    EXPECT_EQ(read_file(s.root / "tree" / "old.unchunk"), "an older archive");
    EXPECT_EQ(entry_names(s.root / "t.unchunk"), std::vector<std::string>{"file"});
}

// An archive path that is another name of a file in the tree (a hard link):
// that file is left out with a warning naming it, and keeps its content;
// the archive's own name in the tree is passed over without a word.
TEST(PackSafety, ArchiveHardLinkedIntoTheTreeLeavesTheFileOutWithAWarning) {
    struct case_ {
        const char* what;
        std::string archive; // relative to the scratch directory
        std::string other;   // the other name, in the tree
    };
    const case_ cases[] = {{"archive beside the tree", "t.unchunk", "tree/old.unchunk"},
                           {"archive inside the tree", "tree/t.unchunk", "tree/z/old.unchunk"}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        scratch_dir s;
        fs::create_directories(s.root / "tree" / "z");
        write_file(s.root / "tree" / "file", "content");
        write_file(s.root / "tree" / "z" / "kept", "kept");
        write_file(s.root / c.archive, "an older archive");
        try {
            fs::create_hard_link(s.root / c.archive, s.root / c.other);
        } catch (const fs::filesystem_error& e) {
            GTEST_SKIP() << "no hard link here: " << e.what();
        }
        const program_run r = run_program("unchunk-pack", {c.archive, "tree"}, s.root);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string err = r.err;
        std::erase(err, '\r');
        EXPECT_EQ(err, "unchunk-pack: warning: " + c.other +
                           ": not packed: it is another name (a hard link) of " + c.archive +
                           "; the new archive replaces that name, not this file\n");
        EXPECT_EQ(read_file(s.root / c.other), "an older archive");
        EXPECT_EQ(entry_names(s.root / c.archive), (std::vector<std::string>{"file", "z\\kept"}));
    }
}
