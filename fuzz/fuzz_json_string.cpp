// SPDX-License-Identifier: MIT
// json_string on arbitrary bytes: a real JSON parser must read the output
// back, and read it as the input's code points, each byte that is not part of
// well-formed UTF-8 as U+FFFD. No byte of the output may be a control
// character. Input: the text.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "extract/json_string.h"

namespace {

constexpr uint32_t REPLACEMENT = 0xFFFD;

// The code points of `text` by RFC 3629: a sequence that is not well-formed
// gives U+FFFD for its first byte, and decoding goes on at the next byte.
std::vector<uint32_t> code_points(const std::string& text) {
    std::vector<uint32_t> out;
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = byte(i);
        size_t length = 0;
        uint32_t cp = 0, least = 0;
        if (b < 0x80) {
            length = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
            least = 0x10000;
        }
        bool good = length != 0 && i + length <= text.size();
        for (size_t k = 1; good && k < length; ++k) {
            good = (byte(i + k) & 0xC0) == 0x80;
            cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        good = good && cp >= least && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        out.push_back(good ? cp : REPLACEMENT);
        i += good ? length : 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<char> out(json_string_size_max(size));
    const size_t written = json_string(text.data(), size, out.data());
    if (written > out.size()) std::abort();
    const std::string json(out.data(), written);
    for (const char c : json) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) std::abort();
    }
    // The parser's UTF-8 is well-formed, so the same decoder reads it back.
    const std::string parsed = nlohmann::json::parse(json).get<std::string>();
    if (code_points(parsed) != code_points(text)) std::abort();
    return 0;
}
