// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extract/json_string.h"

namespace {

std::string written(const std::string& text) {
    std::vector<char> out(json_string_size_max(text.size()));
    return std::string(out.data(), json_string(text.data(), text.size(), out.data()));
}

// What a JSON parser reads back, as UTF-8.
std::string parsed(const std::string& json) {
    return nlohmann::json::parse(json).get<std::string>();
}

const std::string FFFD = "\xef\xbf\xbd";

TEST(JsonString, EveryByteAloneParsesBackToItsCharacterOrU_FFFD) {
    for (int b = 0; b < 256; ++b) {
        const std::string text(1, char(b));
        const std::string json = written(text);
        EXPECT_EQ(parsed(json), b < 0x80 ? text : FFFD) << b;
        // Nothing that drives a terminal, nor any byte past ASCII for a lone one.
        for (const char c : json) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
    }
}

TEST(JsonString, KeepsWellFormedUtf8AndReplacesEachBadByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
        {"a\"b\\c/d", "a\"b\\c/d"},
        {"\n\t\x1b[2J\x7f", "\n\t\x1b[2J\x7f"},
        // A C1 control in UTF-8 stays the character, escaped.
        {"\xc2\x85", "\xc2\x85"},
        {"\xe2\x82", FFFD + FFFD},                       // cut short
        {"\xed\xa0\x80", FFFD + FFFD + FFFD},            // a surrogate
        {"\xc0\xaf", FFFD + FFFD},                       // overlong
        {"\xf4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD}, // past U+10FFFF
        {"\xe9t\xe9", FFFD + "t" + FFFD},
    };
    for (const auto& [text, code_points] : cases) {
        const std::string json = written(text);
        EXPECT_EQ(parsed(json), code_points) << json;
        EXPECT_EQ(json.find_first_of(std::string("\x00\x1b\x7f\x85", 4)), std::string::npos);
    }
}

// Every character a terminal takes as a control is escaped, its neighbours
// are not: a terminal never meets one raw, nor does a reader that splits
// lines by Unicode's rules (Python's str.splitlines() at U+2028 and U+2029).
TEST(JsonString, EscapesWhatDrivesATerminalOrSplitsALine) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xc2\x85", "\\u0085"},          // next line, a C1 control
        {"\xc2\x9f", "\\u009f"},          // the last C1 control
        {"\xd8\x9c", "\\u061c"},          // Arabic letter mark
        {"\xe2\x80\x8e", "\\u200e"},      // left-to-right mark
        {"\xe2\x80\x8f", "\\u200f"},      // right-to-left mark
        {"\xe2\x80\xa8", "\\u2028"},      // line separator
        {"\xe2\x80\xa9", "\\u2029"},      // paragraph separator
        {"\xe2\x80\xaa", "\\u202a"},      // left-to-right embedding
        {"\xe2\x80\xae", "\\u202e"},      // right-to-left override
        {"\xe2\x81\xa6", "\\u2066"},      // left-to-right isolate
        {"\xe2\x81\xa9", "\\u2069"},      // pop directional isolate
        {"\xc2\xa0", "\xc2\xa0"},         // no-break space
        {"\xd8\x9b", "\xd8\x9b"},         // Arabic semicolon
        {"\xe2\x80\x8d", "\xe2\x80\x8d"}, // zero width joiner, within emoji
        {"\xe2\x80\xa7", "\xe2\x80\xa7"}, // hyphenation point
        {"\xe2\x80\xaf", "\xe2\x80\xaf"}, // narrow no-break space
        {"\xe2\x81\xa5", "\xe2\x81\xa5"}, // before the isolates
        {"\xe2\x81\xaa", "\xe2\x81\xaa"}, // after them
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(written("a" + text + "b"), "\"a" + json + "b\"") << testing::PrintToString(text);
        EXPECT_EQ(parsed(written(text)), text);
    }
}

} // namespace
