// SPDX-License-Identifier: MIT
// Names in the code page they were written in, through both programs: packed
// with --name-encoding, read back with -e, and the names whose bytes split at
// a backslash byte would cut a character.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/archive_format.h"
#include "extract/name_readings.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/run_program.h"

namespace {

constexpr int COMPLETE = 0, INCOMPLETE = 1, CANNOT_START = 255;

const std::string CONTENT = "abc";

// An archive whose entries all hold CONTENT, named by the bytes given.
void write_archive(const std::filesystem::path& path, const std::vector<std::string>& names) {
    std::vector<entry_fields> fields;
    for (const std::string& name : names)
        fields.push_back({reference_crc32(CONTENT), FIRST_CHUNK_DATA, 3, 3, name});
    const bytes archive = cat({chunk(CHUNK_TYPE_DATA, text(CONTENT)), file_table(fields)});
    write_file(path, std::string(archive.begin(), archive.end()));
}

std::vector<nlohmann::json> json_lines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) break;
        lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// The files extraction makes and the directories on their way ("d/"), each
// relative to `dir` with '/' between components.
std::vector<std::string> paths_under(const std::filesystem::path& dir) {
    std::vector<std::string> paths;
    for (const auto& [path, content] : tree_of(dir))
        paths.push_back(content == "<dir>" ? path + "/" : path);
    return paths;
}

TEST(NameEncodingRoundTrip, TreeInEachCodePageComesBackIdentical) {
    struct tree_case {
        const char* encoding;
        std::vector<std::string> files; // '/' between components, UTF-8
        std::string first_name_hex;     // of files[0] as stored
    };
    const tree_case cases[] = {
        // 表 is 95 5C: its second byte is the backslash byte.
        {"cp932",
         {"日本語/ファイル.txt", "表/ソース.txt"},
         "93fa967b8cea5c837483408343838b2e747874"},
        {"gbk", {"中文/文件.txt"}, "d6d0cec45ccec4bcfe2e747874"},
        {"cp949", {"한국어/파일.txt"}, "c7d1b1b9beee5cc6c4c0cf2e747874"},
        {"cp1251", {"Кириллица/файл.txt"}, "cae8f0e8ebebe8f6e05cf4e0e9eb2e747874"},
        {"cp1252", {"Café/Ünïcødé €.txt"}, "436166e95cdc6eef63f864e920802e747874"},
    };
    for (const tree_case& c : cases) {
        SCOPED_TRACE(c.encoding);
        scratch_dir s;
        std::map<std::string, std::string> tree;
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::filesystem::path path = s.root / "in" / c.files[i];
            std::filesystem::create_directories(path.parent_path());
            write_file(path, "content " + std::to_string(i));
        }
        const program_run packed = run_program(
            "unchunk-pack", {"-q", "--allow-5c-trail", "--name-encoding", c.encoding, "a", "in"},
            s.root);
        ASSERT_EQ(packed.status, 0) << packed.err;
        // With -e the paths on the command line are text too, whatever the
        // system's code page: the output directory is made under its name.
        const program_run extracted =
            run_program("unchunk", {"--json", "-e", c.encoding, "-d", "出力", "a"}, s.root);
        EXPECT_EQ(extracted.status, COMPLETE) << extracted.err;
        EXPECT_EQ(extracted.err, "");
        EXPECT_EQ(tree_of(s.root / "出力"), tree_of(s.root / "in"));
        // The listing names each file as packed; the stored bytes are the code
        // page's, not UTF-8.
        const std::vector<nlohmann::json> records = json_lines(extracted.out);
        ASSERT_EQ(records.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) {
            std::string name = c.files[i];
            for (char& ch : name)
                if (ch == '/') ch = '\\';
            EXPECT_EQ(records[i]["name"], name);
            EXPECT_EQ(records[i]["result"], "written");
        }
        EXPECT_EQ(records[0]["name_hex"], c.first_name_hex);
    }
}

TEST(NameEncodingRoundTrip, LengthLimitIsOnTheEncodedBytes) {
    std::string fits, too_long;
    for (int i = 0; i < 67; ++i) fits += "あ"; // 201 bytes of UTF-8, 134 of cp932
    too_long = fits + "あ";                    // 136 bytes of cp932
    scratch_dir s;
    std::filesystem::create_directory(s.root / "in");
    write_file(s.root / "in" / fits, "x");
    EXPECT_EQ(run_program("unchunk-pack", {"-q", "a", "in"}, s.root).status, 1);
    EXPECT_EQ(run_program("unchunk-pack", {"-q", "-e", "cp932", "a", "in"}, s.root).status, 0);
    const program_run listed = run_program("unchunk", {"-l", "-e", "cp932", "a"}, s.root);
    EXPECT_NE(listed.out.find("name='" + fits + "'"), std::string::npos) << listed.out;
    write_file(s.root / "in" / too_long, "x");
    std::filesystem::remove(s.root / "a");
    const program_run refused =
        run_program("unchunk-pack", {"-q", "-e", "cp932", "a", "in"}, s.root);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(too_long + ": name of 136 bytes"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(s.root / "a"));
}

TEST(NameEncodingPack, NamesTheEncodingCannotStoreLeaveNoArchive) {
    const std::string FFFD = "\xef\xbf\xbd";
    struct pack_case {
        std::string file;    // below in/, '/' between components
        std::string shown;   // as the message names it
        std::string message; // after "unchunk-pack: in/SHOWN: "
    };
    const pack_case cases[] = {
        {"한.txt", "한.txt", "name cannot be written in cp932"},
        // A name that is not UTF-8 is no text to encode, and is shown
        // without reading its bytes as characters: E2 80 8F is no
        // right-to-left mark there. Its directory, text, shows as it is.
        // (Windows names are UTF-16 and never such bytes; Wine reads each
        // bad byte as U+FFFD, which cp932 cannot hold either.)
        {"\xff.txt", FFFD + ".txt", "name cannot be written in cp932"},
        {"日本/\xe2\x80\x8f\xff.txt",
         programs_are_for_windows() ? "日本/\xe2\x80\x8f" + FFFD + ".txt"
                                    : "日本/" + FFFD + FFFD + FFFD + FFFD + ".txt",
         "name cannot be written in cp932"},
        {"表.txt", "表.txt",
         "name in cp932 has a character whose second byte is a backslash byte, where readers "
         "that split names at backslash bytes cut it (--allow-5c-trail stores it anyway)"},
    };
    for (const pack_case& c : cases) {
        SCOPED_TRACE(c.file);
        scratch_dir s;
        std::filesystem::create_directories((s.root / "in" / c.file).parent_path());
        write_file(s.root / "in" / "ok.txt", "x");
        write_file(s.root / "in" / c.file, "y");
        const program_run r = run_program("unchunk-pack", {"-q", "-e", "cp932", "a", "in"}, s.root);
        EXPECT_EQ(r.status, 1);
        // The packer's standard error is text on Windows.
        std::string err = r.err;
        std::erase(err, '\r');
        EXPECT_EQ(err, "unchunk-pack: in/" + c.shown + ": " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(s.root / "a"));
    }
}

// The bytes of one name, extracted with and without -e cp932.
TEST(NameEncodingExtract, BackslashTrailBytesSplitOnlyWithoutTheEncoding) {
    struct name_case {
        std::string name;
        std::vector<std::string> paths_as_bytes;
        int status_as_bytes;
        std::vector<std::string> paths_decoded;
        int status_decoded;
        // Decoded, a component the Windows rules refuse.
        bool refused_on_windows = false;
    };
    const name_case cases[] = {
        // 表.txt: split at its 5C, a directory 95 and a file ".txt".
        {"\x95\x5c.txt", {"\x95/", "\x95/.txt"}, COMPLETE, {"表.txt"}, COMPLETE},
        // ソ\a: the character is a directory, "a" a file in it.
        {"\x83\x5c\\a", {"\x83/", "\x83/a"}, COMPLETE, {"ソ/", "ソ/a"}, COMPLETE},
        // ― alone: as bytes a name that ends in a separator, so no file.
        {"\x81\x5c", {"\x81/"}, INCOMPLETE, {"―"}, COMPLETE},
        // 表..\x: as bytes it has a ".." component and is refused; decoded
        // it has none, but on Windows a component that ends in '.'.
        {"\x95\x5c..\\x", {}, INCOMPLETE, {"表../", "表../x"}, COMPLETE, true},
        // ..\x is refused either way.
        {"..\\x", {}, INCOMPLETE, {}, INCOMPLETE},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool decoded : {false, true}) {
            // Windows reads the bytes in its own code page, where Wine then
            // names the files by the characters they stand for.
            if (!decoded && programs_are_for_windows()) continue;
            scratch_dir s;
            write_archive(s.root / "a", {c.name});
            std::filesystem::create_directory(s.root / "out");
            std::vector<std::string> args = {"-q", "-d", "out", "a"};
            if (decoded) args.insert(args.begin(), {"-e", "cp932"});
            const program_run r = run_program("unchunk", args, s.root);
            if (decoded && c.refused_on_windows && programs_are_for_windows()) {
                EXPECT_EQ(r.status, INCOMPLETE);
                EXPECT_EQ(paths_under(s.root / "out"), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(r.status, decoded ? c.status_decoded : c.status_as_bytes) << r.err;
            EXPECT_EQ(paths_under(s.root / "out"), decoded ? c.paths_decoded : c.paths_as_bytes)
                << (decoded ? "with -e" : "without -e");
        }
    }
}

// A refused name is shown with U+FFFD for each byte past ASCII: read as
// UTF-8 its bytes would show characters it never held (E2 80 8F a
// right-to-left mark).
TEST(NameEncodingExtract, InvalidNamesAreRefusedAndNothingIsWritten) {
    const std::string FFFD = "\xef\xbf\xbd";
    struct invalid_case {
        const char* encoding;
        std::string name;
        std::string shown;
    };
    const invalid_case cases[] = {
        {"cp932", "a\x81", "a" + FFFD},     // a lead byte at the end
        {"cp932", "\x81\x20", FFFD + " "},  // a trail byte the lead does not take
        {"cp932", "\x85\x40", FFFD + "@"},  // an unassigned code
        {"cp936", "\x81", FFFD},            // a lead byte at the end
        {"cp949", "\xc9\x20", FFFD + " "},  // an invalid trail byte
        {"utf-8", "caf\xe9", "caf" + FFFD}, // Latin-1, not UTF-8
        {"utf-8", "\xe2\x80\x8f\xff", FFFD + FFFD + FFFD + FFFD}, // UTF-8 but for its end
        {"cp932",
         "\xe2\x80\x8f"
         "a\x81",
         FFFD + FFFD + FFFD + "a" + FFFD}, // the same in cp932
    };
    for (const invalid_case& c : cases) {
        SCOPED_TRACE(c.encoding + (": " + c.name));
        scratch_dir s;
        write_archive(s.root / "a", {c.name, "ok"});
        std::filesystem::create_directory(s.root / "out");
        const program_run r =
            run_program("unchunk", {"-q", "-e", c.encoding, "-d", "out", "a"}, s.root);
        EXPECT_EQ(r.status, INCOMPLETE);
        EXPECT_EQ(r.err, "unchunk: " + c.shown + ": not valid " + c.encoding + "\n");
        // The good entry after it is written; nothing else is.
        EXPECT_EQ(paths_under(s.root / "out"), std::vector<std::string>{"ok"});
        const program_run listed = run_program("unchunk", {"-l", "-e", c.encoding, "a"}, s.root);
        EXPECT_EQ(listed.status, INCOMPLETE);
        EXPECT_NE(listed.out.find("name='" + c.shown + "'"), std::string::npos) << listed.out;
        // --json names it the same way; name_hex keeps its bytes.
        const program_run json =
            run_program("unchunk", {"--json", "-l", "-e", c.encoding, "a"}, s.root);
        const std::vector<nlohmann::json> records = json_lines(json.out);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0]["name"], c.shown);
        EXPECT_EQ(records[0]["result"], "refused");
        std::string hex;
        for (const char b : c.name)
            for (const int shift : {4, 0}) hex += "0123456789abcdef"[(uint8_t(b) >> shift) & 0xF];
        EXPECT_EQ(records[0]["name_hex"], hex);
    }
}

// Where the file system ignores case, a later name that differs only in case
// replaces the earlier file, and the option forms say so, for any letter.
TEST(NameEncodingExtract, NamesThatDifferOnlyInCaseAreOneFileWhereCaseIsIgnored) {
    struct case_case {
        std::vector<std::string> names; // as stored, cp1252
        std::vector<std::string> args;
        std::string later;                // the later name, shown
        std::vector<std::string> windows; // the files made there
        std::vector<std::string> elsewhere;
    };
    const case_case cases[] = {
        {{"A.txt", "a.txt"}, {}, "a.txt", {"a.txt"}, {"A.txt", "a.txt"}},
        {{"\xc4.txt", "\xe4.txt"}, {"-e", "cp1252"}, "ä.txt", {"ä.txt"}, {"Ä.txt", "ä.txt"}},
        {{"\xd0\x9f", "\xd0\xbf"}, {"-e", "utf-8"}, "п", {"п"}, {"П", "п"}},
    };
    for (const case_case& c : cases) {
        SCOPED_TRACE(c.later);
        scratch_dir s;
        write_archive(s.root / "a", c.names);
        std::vector<std::string> args = c.args;
        for (const char* arg : {"--json", "-d", "out", "a"}) args.push_back(arg);
        const program_run r = run_program("unchunk", args, s.root);
        EXPECT_EQ(r.status, COMPLETE) << r.err;
        const bool windows = programs_are_for_windows();
        EXPECT_EQ(r.err, windows ? "unchunk: " + c.later + ": replaces an earlier entry\n" : "");
        EXPECT_EQ(paths_under(s.root / "out"), windows ? c.windows : c.elsewhere);
    }
}

TEST(NameEncodingOptions, ListAndSpellings) {
    const program_run list =
        run_program("unchunk", {"-e", "list"}, std::filesystem::current_path());
    EXPECT_EQ(list.status, COMPLETE);
    for (const char* name :
         {"utf-8",  "cp932",      "shift_jis",    "sjis",           "windows-31j",  "cp936",
          "gbk",    "gb2312",     "cp949",        "ks_c_5601-1987", "uhc",          "cp950",
          "big5",   "cp1250",     "windows-1250", "cp1251",         "windows-1251", "cp1252",
          "latin1", "iso-8859-1", "cp437",        "ibm437",         "cp866",        "ibm866"})
        EXPECT_NE(list.out.find(name), std::string::npos) << name;
    const program_run pack_list =
        run_program("unchunk-pack", {"-e", "list"}, std::filesystem::current_path());
    EXPECT_EQ(pack_list.status, 0);
    // The packer's standard output is text on Windows, as its help is.
    std::string pack_lines = pack_list.out;
    std::erase(pack_lines, '\r');
    EXPECT_EQ(pack_lines, list.out);

    scratch_dir s;
    write_archive(s.root / "a", {"\x93\xfa\x96\x7b", "\x96\x7b"});
    // Patterns are matched against the decoded names, as text: on Windows
    // whatever the system's code page.
    const program_run picked = run_program("unchunk", {"-l", "-e", "cp932", "a", "日*"}, s.root);
    EXPECT_EQ(picked.status, COMPLETE) << picked.err;
    EXPECT_NE(picked.out.find("name='日本'"), std::string::npos) << picked.out;
    EXPECT_EQ(picked.out.find("name='本'"), std::string::npos) << picked.out;
    const program_run excluded =
        run_program("unchunk", {"-l", "-e", "cp932", "--exclude=日*", "a"}, s.root);
    EXPECT_EQ(excluded.out.find("name='日本'"), std::string::npos) << excluded.out;
    EXPECT_NE(excluded.out.find("name='本'"), std::string::npos) << excluded.out;
    // Spellings in any case.
    const program_run upper = run_program("unchunk", {"-l", "-e", "SHIFT_JIS", "a"}, s.root);
    EXPECT_EQ(upper.status, COMPLETE);
    EXPECT_NE(upper.out.find("name='日本'"), std::string::npos) << upper.out;
    const program_run unknown = run_program("unchunk", {"-l", "-e", "klingon", "a"}, s.root);
    EXPECT_EQ(unknown.status, CANNOT_START);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("klingon: no such name encoding"), std::string::npos);
}

// The names people type for a code page, in any case, pick it in both
// programs: the packer stores the code page's bytes and the extractor reads
// them back. Where the name is of an encoding the page extends, the page's
// own bytes are what is stored (latin1 is cp1252, as Windows reads it).
TEST(NameEncodingOptions, EverySpellingPeopleTypePicksItsCodePageInBothPrograms) {
    struct spelling_case {
        const char* spelling;
        std::string name; // UTF-8
        std::string hex;  // as stored
    };
    const spelling_case cases[] = {
        {"windows-1251", "Привет", "cff0e8e2e5f2"},
        {"1251", "Привет", "cff0e8e2e5f2"},
        {"Windows-31J", "日本", "93fa967b"},
        {"MS932", "日本", "93fa967b"},
        {"932", "表", "955c"},
        {"gb2312", "中文", "d6d0cec4"},
        {"936", "中文", "d6d0cec4"},
        {"ks_c_5601-1987", "한국", "c7d1b1b9"},
        {"UHC", "한국", "c7d1b1b9"},
        {"euc-kr", "한국", "c7d1b1b9"},
        {"949", "한국", "c7d1b1b9"},
        {"Big5", "中文", "a4a4a4e5"},
        {"950", "中文", "a4a4a4e5"},
        {"Windows-1250", "Łódź", "a3f3649f"},
        {"1250", "Łódź", "a3f3649f"},
        {"windows-1252", "café", "636166e9"},
        {"latin1", "café €", "636166e92080"},
        {"ISO8859-1", "café", "636166e9"},
        {"iso-8859-1", "€", "80"},
        {"1252", "€", "80"},
        {"ibm866", "При", "8fe0a8"},
        {"866", "При", "8fe0a8"},
        {"IBM437", "üß", "81e1"},
        {"437", "üß", "81e1"},
    };
    for (const spelling_case& c : cases) {
        SCOPED_TRACE(c.spelling);
        scratch_dir s;
        std::filesystem::create_directory(s.root / "in");
        write_file(s.root / "in" / c.name, CONTENT);
        const program_run packed = run_program(
            "unchunk-pack", {"-q", "--allow-5c-trail", "-e", c.spelling, "a", "in"}, s.root);
        ASSERT_EQ(packed.status, 0) << packed.err;
        const program_run listed =
            run_program("unchunk", {"--json", "-l", "-e", c.spelling, "a"}, s.root);
        EXPECT_EQ(listed.status, COMPLETE) << listed.err;
        const std::vector<nlohmann::json> records = json_lines(listed.out);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]["name"], c.name);
        EXPECT_EQ(records[0]["name_hex"], c.hex);
    }
    // A code page the set does not hold is refused by both, before anything
    // is read or made.
    for (const char* unknown : {"windows-1253", "1253", "latin-1", "iso-8859-2"}) {
        SCOPED_TRACE(unknown);
        scratch_dir s;
        write_archive(s.root / "a", {"x"});
        const program_run r = run_program("unchunk", {"-l", "-e", unknown, "a"}, s.root);
        EXPECT_EQ(r.status, CANNOT_START);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(
            r.err.find(std::string(unknown) + ": no such name encoding ('-e list' lists them)"),
            std::string::npos)
            << r.err;
        std::filesystem::create_directory(s.root / "in");
        const program_run p = run_program("unchunk-pack", {"-e", unknown, "b", "in"}, s.root);
        EXPECT_NE(p.status, 0);
        EXPECT_NE(p.err.find(std::string(unknown) + ": no such name encoding"), std::string::npos)
            << p.err;
        EXPECT_FALSE(std::filesystem::exists(s.root / "b"));
    }
}

// -C matches PATTERN and -x in either case of a letter: ASCII ones always,
// any one in names decoded with -e (here Cyrillic in cp1251) or already
// UTF-8; a name's bytes that are no UTF-8 text only in their ASCII letters.
// Without -C, case counts.
TEST(NameEncodingOptions, IgnoreCaseMatchesEitherCaseOfALetter) {
    const std::vector<std::string> ascii = {"README.TXT", "readme.txt", "other"};
    // ДРУГОЙ, Другой, другой and Жук in cp1251.
    const std::vector<std::string> cyrillic = {"\xc4\xd0\xd3\xc3\xce\xc9",
                                               "\xc4\xf0\xf3\xe3\xee\xe9",
                                               "\xe4\xf0\xf3\xe3\xee\xe9", "\xc6\xf3\xea"};
    const std::vector<std::string> utf8 = {"ÉTÉ.txt", "été.txt", "ete.txt"};
    // CAFÉ and cafÉ in cp1252, read as bytes.
    const std::vector<std::string> bytes = {"CAF\xc9", "caf\xc9", "caf\xe9"};
    struct case_case {
        const std::vector<std::string>* names;
        std::vector<std::string> args; // before the archive; then the patterns
        std::vector<std::string> patterns;
        std::vector<size_t> listed; // indexes into names
        bool on_windows;            // the command line's bytes are the same there
    };
    const case_case cases[] = {
        {&ascii, {"-C"}, {"readme*"}, {0, 1}, true},
        {&ascii, {}, {"readme*"}, {1}, true},
        {&ascii, {"--ignore-case"}, {"*.TXT"}, {0, 1}, true},
        {&ascii, {"-C", "-x", "*.TXT"}, {}, {2}, true},
        {&ascii, {"-x", "*.TXT"}, {}, {1, 2}, true},
        {&cyrillic, {"-C", "-e", "cp1251"}, {"*другой"}, {0, 1, 2}, true},
        {&cyrillic, {"-e", "cp1251"}, {"*другой"}, {2}, true},
        {&cyrillic, {"-C", "-e", "cp1251"}, {"ДРУГОЙ"}, {0, 1, 2}, true},
        {&cyrillic, {"-C", "-e", "cp1251", "-x", "д*"}, {}, {3}, true},
        {&cyrillic, {"-C", "-e", "windows-1251"}, {"жУК", "нет"}, {3}, true},
        {&utf8, {"-C"}, {"été*"}, {0, 1}, false},
        {&utf8, {}, {"été*"}, {1}, false},
        {&bytes, {"-C"}, {"caf\xc9"}, {0, 1}, false},
    };
    for (const case_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args) + " " + testing::PrintToString(c.patterns));
        if (!c.on_windows && programs_are_for_windows()) continue;
        scratch_dir s;
        write_archive(s.root / "a", *c.names);
        std::vector<std::string> args = {"--json", "-l"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("a");
        args.insert(args.end(), c.patterns.begin(), c.patterns.end());
        const program_run r = run_program("unchunk", args, s.root);
        std::vector<std::string> listed;
        for (const nlohmann::json& record : json_lines(r.out)) listed.push_back(record["name_hex"]);
        std::vector<std::string> expected;
        for (const size_t i : c.listed) expected.push_back(lower_hex((*c.names)[i]));
        EXPECT_EQ(listed, expected);
        // A pattern that matches nothing is still named, as given.
        const bool missing = c.patterns.size() > 1;
        EXPECT_EQ(r.status, missing ? INCOMPLETE : COMPLETE) << r.err;
        if (missing) {
            EXPECT_NE(r.err.find("unchunk: " + c.patterns.back() + ": not found in archive"),
                      std::string::npos)
                << r.err;
        }
    }
}

// The note names the double-byte pages that read every name of the archive,
// those before the first name that is not UTF-8 and those after it, or says
// that none does; a single-byte page reads any name, so it only says that.
TEST(NameEncodingOptions, NoteOnNamesThatAreNotUtf8NamesThePagesThatReadThemAll) {
    const std::string single = ", and as any single-byte code page, such as cp1252 or cp1251 "
                               "('-e list' lists them)\n";
    const std::string read_as = "unchunk: note: names in this archive are not UTF-8; they read as ";
    const std::string none =
        "unchunk: note: names in this archive are not UTF-8, and no double-byte code page reads "
        "them all; -e with a single-byte one, such as cp1252 or cp1251, reads any name ('-e "
        "list' lists them)\n";
    struct note_case {
        std::vector<std::string> names;
        std::vector<std::string> args; // before the archive
        std::string note;
    };
    const note_case cases[] = {
        // 日本 and ｱｲｳ in cp932: the three half-width katakana, one byte each,
        // leave the last a lead byte with no trail in the other pages.
        {{"plain", "\x93\xfa\x96\x7b", "\xb1\xb2\xb3"},
         {"-q"},
         read_as + "cp932 (try -e cp932)" + single},
        // 日本 alone: cp949 takes no 0x7B trail, the others read it.
        {{"\x93\xfa\x96\x7b", "plain"},
         {"-q"},
         read_as + "cp932, cp936 or cp950 (try -e cp932)" + single},
        // A UTF-8 name before it counts too: the bytes of à, C3 A0, end in
        // a byte that neither cp932 nor cp950 reads there.
        {{"à", "\x93\xfa\x96\x7b"}, {"-q"}, read_as + "cp936 (try -e cp936)" + single},
        // A name after the first that no page reads still counts.
        {{"\x93\xfa", "caf\xe9"}, {"-q"}, none},
        {{"caf\xe9"}, {}, none},
        // 0xFF is no lead byte in any of them.
        {{"\x93\xfa\xff"}, {"-p"}, none},
        {{"\x93\xfa"}, {"-q", "-e", "cp932"}, ""},
        {{"日本", "plain"}, {"-q"}, ""}, // UTF-8 already
    };
    for (const note_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.names));
        scratch_dir s;
        write_archive(s.root / "a", c.names);
        std::vector<std::string> args = c.args;
        args.push_back("a");
        // Listing, or -p: what the note is about is the same for every mode.
        if (args[0] != "-p") args.insert(args.begin(), "-l");
        const program_run r = run_program("unchunk", args, s.root);
        // On Windows a name's bytes are the system code page's, not UTF-8.
        EXPECT_EQ(r.err, programs_are_for_windows() ? "" : c.note);
    }
    // Past the first 1000 names that are not ASCII, none is tried: an archive
    // of names that read in every page costs no more than that.
    std::vector<std::string> many(NAME_READINGS_TRIED_MAX, "\xb1\xb2\xb3");
    many.insert(many.begin(), 5000, "plain");
    many.push_back("caf\xe9");
    {
        scratch_dir s;
        write_archive(s.root / "a", many);
        const program_run r = run_program("unchunk", {"-q", "-l", "a"}, s.root);
        EXPECT_EQ(r.err,
                  programs_are_for_windows() ? "" : read_as + "cp932 (try -e cp932)" + single);
    }
    // The one-argument form says nothing, whatever the names.
    scratch_dir s;
    write_archive(s.root / "a", {"\x93\xfa"});
    const program_run r = run_program("unchunk", {"a"}, s.root);
    EXPECT_EQ(r.status, COMPLETE);
    EXPECT_EQ(r.err, "");
}

} // namespace
