// SPDX-License-Identifier: MIT
#include "extract/glob_match.h"

namespace {

// '\' and '/' compare as one byte.
unsigned char folded(char c) {
    return static_cast<unsigned char>(c == '\\' ? '/' : c);
}

// Whether the set that starts at `set` (just after its '[') takes `c`;
// `end` is set to the byte after its ']', or to nullptr when there is none.
bool set_takes(const char* set, char c, const char** end) {
    const char* p = set;
    const bool negated = *p == '!' || *p == '^';
    if (negated) ++p;
    bool taken = false;
    const unsigned char byte = folded(c);
    // A ']' right after the '[' (or the negation) is a member, not the end.
    for (bool first = true; *p != '\0' && (first || *p != ']'); first = false) {
        unsigned char low = folded(*p);
        unsigned char high = low;
        if (p[1] == '-' && p[2] != '\0' && p[2] != ']') {
            high = folded(p[2]);
            p += 3;
        } else {
            ++p;
        }
        if (byte >= low && byte <= high) taken = true;
    }
    if (*p != ']') {
        *end = nullptr;
        return false;
    }
    *end = p + 1;
    return taken != negated;
}

} // namespace

bool glob_match(const char* pattern, const char* name) {
    // One star kept to retry from: when a later part fails, the star takes
    // one more byte and the match goes on from there. Earlier stars never need
    // to take more, since the last one can take whatever they would have.
    const char* star_pattern = nullptr;
    const char* star_name = nullptr;
    const char* p = pattern;
    const char* n = name;
    while (*n != '\0') {
        if (*p == '*') {
            star_pattern = ++p;
            star_name = n;
            continue;
        }
        if (*p == '[') {
            const char* end = nullptr;
            const bool taken = set_takes(p + 1, *n, &end);
            if (end != nullptr) {
                if (taken) {
                    p = end;
                    ++n;
                    continue;
                }
            } else if (*n == '[') { // no ']': an ordinary '['
                ++p;
                ++n;
                continue;
            }
        } else if (*p != '\0' && (*p == '?' || folded(*p) == folded(*n))) {
            ++p;
            ++n;
            continue;
        }
        if (star_pattern == nullptr) return false;
        p = star_pattern;
        n = ++star_name;
    }
    while (*p == '*') ++p;
    return *p == '\0';
}
