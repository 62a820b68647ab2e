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
    EXPECT_EQ(written("\xc2\x85"), "\"\\u0085\"");
}

} // namespace
