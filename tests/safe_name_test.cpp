// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "extract/safe_name.h"

namespace {

// A name and whether each host's rules let it be written.
struct name_case {
    std::string name;
    bool posix;
    bool windows;
};

const name_case NAME_CASES[] = {
    // Ordinary names, on both hosts.
    {"a", true, true},
    {"a\\b\\c.txt", true, true},
    {"a/b", true, true},
    {".hidden", true, true},
    {"a.b.c", true, true},
    {" leading space", true, true},
    {"\xE9t\xE9", true, true},
    {"del\x7F", true, true},
    // "." names the directory it stands in on both hosts.
    {".", true, true},
    {".\\x", true, true},
    {"a\\.\\b", true, true},
    {"a/./b", true, true},
    // Out of the current directory, on both hosts.
    {"..", false, false},
    {"..\\x", false, false},
    {"a\\..\\..\\x", false, false},
    {"a/../x", false, false},
    {"ok\\..", false, false},
    {"\\x", false, false},
    {"/x", false, false},
    {"C:x", false, false},
    {"z:\\x", false, false},
    // A colon anywhere is a drive or a stream on Windows only.
    {"ab:c", true, false},
    {"1:x", true, false},
    {"dir\\file:stream", true, false},
    // Components Windows would strip to another name, or to "..".
    {"x.", true, false},
    {"x ", true, false},
    {"...", true, false},
    {".. \\x", true, false},
    {". ", true, false},
    {"d\\x.\\y", true, false},
    {"d/x /y", true, false},
    // Characters Windows does not take in a name.
    {"a<b", true, false},
    {"a>b", true, false},
    {"a\"b", true, false},
    {"a|b", true, false},
    {"a?b", true, false},
    {"a*b", true, false},
    {"a\x01", true, false},
    {"tab\there", true, false},
    {"a\x1F", true, false},
    // Device names, in any case, with or without an extension, at any depth.
    {"CON", true, false},
    {"con", true, false},
    {"PRN", true, false},
    {"aux", true, false},
    {"Nul", true, false},
    {"COM0", true, false},
    {"com9", true, false},
    {"LPT1", true, false},
    {"lpt0", true, false},
    {"CONIN$", true, false},
    {"conout$", true, false},
    {"con.txt", true, false},
    {"NUL.tar.gz", true, false},
    {"Con .txt", true, false},
    {"d\\aux.c", true, false},
    {"d/prn", true, false},
    {"COM\xB9", true, false},
    {"lpt\xB2.x", true, false},
    // Near the device names, but not one.
    {"CONSOLE", true, true},
    {"COM", true, true},
    {"COM10", true, true},
    {"LPT", true, true},
    {"NULL", true, true},
    {"COMA", true, true},
    {"CON$", true, true},
    {"xcon", true, true},
    {"con_x.txt", true, true},
    {".con", true, true},
};

TEST(SafeName, EachHostRefusesWhatItsFileSystemWouldMisread) {
    for (const name_case& c : NAME_CASES) {
        SCOPED_TRACE(testing::PrintToString(c.name));
        EXPECT_EQ(is_safe_name(c.name.c_str(), name_rules::posix), c.posix);
        EXPECT_EQ(is_safe_name(c.name.c_str(), name_rules::windows), c.windows);
    }
}

TEST(SafeName, TheHostsOwnRulesAreTheLinuxOnesHere) {
    for (const name_case& c : NAME_CASES)
        EXPECT_EQ(is_safe_name(c.name.c_str()), c.posix) << testing::PrintToString(c.name);
}

TEST(TerminalSafeName, ControlBytesBecomeQuestionMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"a\x1B[2Jb", "a?[2Jb"},
        {"\x01\x1F \x7E\x7F\x80\xFF", "?? \x7E??\xFF"},
        {"bell\x07\r\n", "bell???"},
        {"", ""},
        // C1 controls, as single bytes and in UTF-8: one '?' per control.
        {"a\x9B"
         "2Jb",
         "a?2Jb"},
        {"a\xC2\x9B"
         "2Jb",
         "a?2Jb"},
        {"\xC2\x80|\xC2\x9F", "?|?"},
        {"\x80|\x9F", "?|?"},
        {"\x1B\xC2\x9B", "??"},
        // The bidirectional controls, which would show "invoice<RLO>fdp.exe"
        // as "invoiceexe.pdf", and the line and paragraph separators: one
        // '?' each.
        {"invoice\xE2\x80\xAE"
         "fdp.exe",
         "invoice?fdp.exe"},
        {"\xD8\x9C|\xE2\x80\x8E|\xE2\x80\x8F|\xE2\x80\xAA|\xE2\x80\xAB|\xE2\x80\xAC|\xE2\x80\xAD",
         "?|?|?|?|?|?|?"},
        {"\xE2\x81\xA6|\xE2\x81\xA7|\xE2\x81\xA8|\xE2\x81\xA9|\xE2\x80\xA8|\xE2\x80\xA9",
         "?|?|?|?|?|?"},
        // Their neighbours pass: the Arabic semicolon, the zero width joiner
        // of emoji sequences, the hyphenation point, the narrow no-break
        // space, U+2065 and U+206A.
        {"\xD8\x9B|\xE2\x80\x8D|\xE2\x80\xA7|\xE2\x80\xAF|\xE2\x81\xA5|\xE2\x81\xAA",
         "\xD8\x9B|\xE2\x80\x8D|\xE2\x80\xA7|\xE2\x80\xAF|\xE2\x81\xA5|\xE2\x81\xAA"},
        // Other characters and high bytes pass: UTF-8 (U+00A0, e acute,
        // A macron and Cyrillic Pe, whose second bytes are 0x81 and 0x9F, the
        // euro sign), legacy code page bytes, and a C2 that starts nothing.
        {"\xC2\xA0|\xC3\xA9|\xC4\x81|\xD0\x9F|\xE2\x82\xAC",
         "\xC2\xA0|\xC3\xA9|\xC4\x81|\xD0\x9F|\xE2\x82\xAC"},
        {"\xA0\xE9\xFF", "\xA0\xE9\xFF"},
        {"name\xC2", "name\xC2"},
        {"\xC2"
         "a\xC2\x1B",
         "\xC2"
         "a\xC2?"},
        // A 0x80 to 0x9F byte outside a well-formed character is a control:
        // after a lead byte cut short, or in an overlong or surrogate form.
        {"\xE2\x82|\xC0\x9B|\xED\xA0\x80", "\xE2?|\xC0?|\xED\xA0?"},
    };
    char shown[NAME_BUFFER_SIZE];
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(terminal_safe_name(name.c_str(), shown), expected)
            << testing::PrintToString(name);
        EXPECT_EQ(shown, expected);
    }
    const std::string longest(NAME_CHARS_MAX, '\x1B');
    EXPECT_EQ(terminal_safe_name(longest.c_str(), shown), std::string(NAME_CHARS_MAX, '?'));
}

} // namespace
