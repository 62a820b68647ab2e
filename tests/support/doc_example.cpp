// SPDX-License-Identifier: MIT
#include "tests/support/doc_example.h"

#include <cctype>

namespace {

// Each char is cast to unsigned char before isspace, because a negative char value is undefined
// for it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Only the first three characters after trimming count, so an opening fence may carry a language
// name after it. Opening and closing fences are not told apart.
bool is_fence(std::string_view line) {
    line = trimmed(line);
    return line.substr(0, 3) == "```" || line.substr(0, 3) == "~~~";
}

// Returns -1 for anything else; callers test for it rather than failing here.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The document's lines, front to back.
struct line_reader {
    std::string_view rest;
    size_t number = 0; // of the line last taken, from 1

    // A last line without a newline is still returned. A final newline adds no empty line after
    // it, because rest is then empty.
    bool next(std::string_view* line) {
        if (rest.empty()) return false;
        const size_t end = rest.find('\n');
        *line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++number;
        return true;
    }
};

// One row of the dump into `out`; a fault, or an empty string.
std::string parse_row(std::string_view row, std::vector<uint8_t>& out) {
    const size_t colon = row.find(':');
    // A colon at position 0 means the offset is empty.
    if (colon == std::string_view::npos || colon == 0) return "no offset before a colon";
    uint64_t offset = 0;
    for (const char c : row.substr(0, colon)) {
        const int d = hex_digit(c);
        // Once the offset passes 32 bits, the next digit is refused, so it never overflows however
        // many digits the row has. An offset that large could never equal out.size() anyway.
        if (d < 0 || offset > 0xFFFFFFFFu) return "an offset that is not a hexadecimal number";
        offset = offset * 16 + static_cast<uint64_t>(d);
    }
    // For example, a row "00:" with 16 bytes followed by "10:" passes, since 0x10 is 16. If a row
    // is left out, "20:" meets 16 bytes and fails.
    if (offset != out.size())
        return "offset " + std::to_string(offset) + " where " + std::to_string(out.size()) +
               " bytes come before it";
    std::string_view rest = row.substr(colon + 1);
    size_t taken = 0;
    for (;;) {
        rest = trimmed(rest);
        if (rest.empty()) break;
        // Tokens split on spaces and tabs only, so anything else, such as a trailing note, becomes
        // a token and is refused.
        const size_t end = rest.find_first_of(" \t");
        const std::string_view token = rest.substr(0, end);
        if (token.size() != 2 || hex_digit(token[0]) < 0 || hex_digit(token[1]) < 0)
            return "'" + std::string(token) + "' is not a byte of two hexadecimal digits";
        out.push_back(static_cast<uint8_t>(hex_digit(token[0]) * 16 + hex_digit(token[1])));
        ++taken;
        rest.remove_prefix(token.size());
    }
    // An offset with no bytes after it is a fault rather than being passed over.
    return taken == 0 ? "a row without bytes" : "";
}

} // namespace

document_example parse_document_example(std::string_view document, std::string_view name) {
    document_example example;
    // The marker is compared with the trimmed line, so indentation around it is allowed, but its
    // inner spacing must match exactly.
    const std::string marker = "<!-- example: " + std::string(name) + " -->";
    line_reader lines{document};
    std::string_view line;
    bool marked = false;
    while (!marked && lines.next(&line)) marked = trimmed(line) == marker;
    if (!marked) return {{}, "no line " + marker};
    bool fenced = false;
    while (!fenced && lines.next(&line)) fenced = is_fence(line);
    if (!fenced) return {{}, "no fenced code block after " + marker};
    for (;;) {
        if (!lines.next(&line)) return {{}, "the code block after " + marker + " never closes"};
        if (is_fence(line)) break;
        const std::string_view row = trimmed(line);
        if (row.empty()) continue;
        // parse_row appends to example.bytes, whose growing size is the offset the next row must
        // state.
        const std::string fault = parse_row(row, example.bytes);
        // On a fault, the bytes already read are dropped and an empty vector comes back with the
        // message.
        if (!fault.empty())
            return {{},
                    "line " + std::to_string(lines.number) + " of example " + std::string(name) +
                        ": " + fault};
    }
    // A block holding only blank lines opens and closes properly, yet it is still a fault.
    if (example.bytes.empty()) example.fault = "example " + std::string(name) + " holds no bytes";
    return example;
}
