#include "extract/safe_name.h"

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

bool is_safe_name(const char* name) {
    if (is_separator(name[0])) return false;
    if (is_ascii_letter(name[0]) && name[1] == ':') return false;
    for (const char* component = name;;) {
        const char* end = component;
        while (*end != '\0' && !is_separator(*end)) ++end;
        if (end - component == 2 && component[0] == '.' && component[1] == '.') return false;
        if (*end == '\0') return true;
        component = end + 1;
    }
}
