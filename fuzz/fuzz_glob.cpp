// SPDX-License-Identifier: MIT
// glob_match against a plain recursive matcher that follows the rules word
// for word. Input: the pattern, a 0 byte, then the name (a name without a 0
// byte before it is matched by the empty pattern's rules: all of it is the
// pattern and the name is empty).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "extract/glob_match.h"

namespace {

unsigned char folded(char c) {
    return static_cast<unsigned char>(c == '\\' ? '/' : c);
}

struct reference_matcher {
    const std::string& pattern;
    const std::string& name;
    // Each (pattern position, name position) answered once: 0 unknown, 1 no,
    // 2 yes; without it a row of stars takes exponential time.
    std::vector<uint8_t> known;

    // The set that opens at pattern[i] ('['): whether it takes `c`, and the
    // position after its ']'; npos when it is not closed.
    size_t set_end(size_t i, char c, bool* taken) const {
        size_t j = i + 1;
        bool negated = false;
        if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
            negated = true;
            ++j;
        }
        bool in = false;
        for (bool first = true; j < pattern.size() && (first || pattern[j] != ']'); first = false) {
            const unsigned char low = folded(pattern[j]);
            unsigned char high = low;
            if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
                high = folded(pattern[j + 2]);
                j += 3;
            } else {
                j += 1;
            }
            if (folded(c) >= low && folded(c) <= high) in = true;
        }
        if (j >= pattern.size()) return std::string::npos;
        *taken = in != negated;
        return j + 1;
    }

    bool match(size_t p, size_t n) {
        uint8_t& memo = known[p * (name.size() + 1) + n];
        if (memo == 0) memo = answer(p, n) ? 2 : 1;
        return memo == 2;
    }

    bool answer(size_t p, size_t n) {
        if (p == pattern.size()) return n == name.size();
        if (pattern[p] == '*') return match(p + 1, n) || (n < name.size() && match(p, n + 1));
        if (n == name.size()) return false;
        if (pattern[p] == '?') return match(p + 1, n + 1);
        if (pattern[p] == '[') {
            bool taken = false;
            const size_t end = set_end(p, name[n], &taken);
            if (end != std::string::npos) return taken && match(end, n + 1);
        }
        return folded(pattern[p]) == folded(name[n]) && match(p + 1, n + 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string pattern = input.substr(0, split);
    std::string name = split == std::string::npos ? std::string() : input.substr(split + 1);
    // The matcher takes C strings: the name ends at its first 0 byte.
    name = name.substr(0, name.find('\0'));
    reference_matcher reference{pattern, name,
                                std::vector<uint8_t>((pattern.size() + 1) * (name.size() + 1))};
    if (glob_match(pattern.c_str(), name.c_str()) != reference.match(0, 0)) std::abort();
    return 0;
}
