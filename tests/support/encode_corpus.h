// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Contents for round-trip tests: text-like, structured binary, runs of one
// byte, incompressible noise and mixtures, at sizes that sit on the format's
// edges (the tail, a short header, the window) and a few larger ones.
struct corpus_file {
    std::string label;
    std::vector<uint8_t> content;
};

enum class content_kind { text, binary, runs, noise, mixed };

std::vector<uint8_t> make_content(content_kind kind, size_t size, uint32_t seed);

// Sizes from 0 to about 1.2 MiB, each kind at several of them; `seed` varies
// the bytes and which kind lands on which size.
std::vector<corpus_file> make_corpus(uint32_t seed);
