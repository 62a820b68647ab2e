// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of an example in a document, so that a test decodes what the
// document shows rather than a copy of it. An example is the first fenced
// code block after a line
//
//   <!-- example: NAME -->
//
// holding a hex dump, one line per row of bytes:
//
//   00: 01 17 1A 80 ...
//   10: 20 77 6F ...
//
// Each line is a hexadecimal offset, a colon, then bytes of two hexadecimal
// digits each; the offset must be the count of bytes on the lines before it,
// so a row left out, doubled or miscounted in the document fails. Blank lines
// are skipped; anything else in the block is a fault.
struct document_example {
    std::vector<uint8_t> bytes;
    std::string fault; // empty when the example was found and read whole
};

document_example parse_document_example(std::string_view document, std::string_view name);
