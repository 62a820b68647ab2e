// SPDX-License-Identifier: MIT
// Writes an archive of N empty entries for bench/name_table_bench.py, with
// names that all agree in the low 21 bits of 64-bit FNV-1a (the fixed hash the
// extractor's name tables once used, which let such names fall on one chain
// of slots), or ordinary names of the same length and shape:
//
//   colliding_names {files|dirs} {crafted|ordinary} N OUT
//
// `files` names each entry NAME, 12 characters; `dirs` names it NAME\f, so
// that each entry makes a directory NAME. Names use digits and capitals
// alone, which no host folds.
//
// The low k bits of an FNV-1a state after a byte depend only on the low k
// bits before it and on the byte, and a step is undone by multiplying by the
// prime's inverse. So the generator runs the target state backwards through
// every 5-character suffix, noting for each state reached one suffix that
// leads from it to the target; each 7-character prefix then needs only its
// forward state looked up. 36^5 suffixes cover all 2^21 states.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/archive_format.h"
#include "tests/support/archive_bytes.h"

namespace {

constexpr uint64_t FNV_OFFSET = 0xCBF29CE484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001B3ull;
constexpr unsigned SHARED_BITS = 21;
constexpr uint64_t MASK = (uint64_t{1} << SHARED_BITS) - 1;
constexpr uint64_t TARGET = 0x5A5A5 & MASK;
constexpr char ALPHABET[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint64_t LETTERS = sizeof ALPHABET - 1;
constexpr int PREFIX_LENGTH = 7;
constexpr int SUFFIX_LENGTH = 5;
constexpr uint32_t NO_SUFFIX = UINT32_MAX;

uint64_t fnv1a(uint64_t h, const std::string& bytes) {
    for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * FNV_PRIME;
    return h;
}

uint64_t inverse_of(uint64_t odd) {
    uint64_t x = odd; // right in 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
    return x;
}

// `count` characters of `number` in base 36, most significant first.
std::string digits(uint64_t number, int count) {
    std::string out(size_t(count), '0');
    for (int i = count - 1; i >= 0; --i, number /= LETTERS)
        out[size_t(i)] = ALPHABET[number % LETTERS];
    return out;
}

// For each low-bit state, a suffix (as its number) that takes it to TARGET.
void fill_suffixes(std::vector<uint32_t>& suffix_from, uint64_t state, uint64_t inverse, int depth,
                   uint32_t number, uint32_t place) {
    if (depth == SUFFIX_LENGTH) {
        if (suffix_from[state] == NO_SUFFIX) suffix_from[state] = number;
        return;
    }
    // Undoes the step of the character `depth` places from the end.
    for (uint32_t c = 0; c < LETTERS; ++c)
        fill_suffixes(suffix_from, ((state * inverse) & MASK) ^ uint8_t(ALPHABET[c]), inverse,
                      depth + 1, number + c * place, place * uint32_t(LETTERS));
}

std::vector<std::string> crafted_names(size_t count) {
    std::vector<uint32_t> suffix_from(MASK + 1, NO_SUFFIX);
    fill_suffixes(suffix_from, TARGET, inverse_of(FNV_PRIME) & MASK, 0, 0, 1);
    std::vector<std::string> names;
    for (uint64_t prefix = 0; names.size() < count; ++prefix) {
        const std::string head = digits(prefix, PREFIX_LENGTH);
        const uint32_t suffix = suffix_from[fnv1a(FNV_OFFSET, head) & MASK];
        if (suffix == NO_SUFFIX) continue;
        names.push_back(head + digits(suffix, SUFFIX_LENGTH));
        if ((fnv1a(FNV_OFFSET, names.back()) & MASK) != TARGET) {
            std::fprintf(stderr, "colliding_names: %s misses the target\n", names.back().c_str());
            std::exit(1);
        }
    }
    return names;
}

// The same prefixes, each with a suffix that a multiplicative spread makes
// of its number.
std::vector<std::string> ordinary_names(size_t count) {
    std::vector<std::string> names;
    for (uint64_t prefix = 0; prefix < count; ++prefix)
        names.push_back(digits(prefix, PREFIX_LENGTH) +
                        digits((prefix * 0x9E3779B97F4A7C15ull) >> 40, SUFFIX_LENGTH));
    return names;
}

} // namespace

int main(int argc, char** argv) {
    const std::string form = argc == 5 ? argv[1] : "";
    const std::string kind = argc == 5 ? argv[2] : "";
    if ((form != "files" && form != "dirs") || (kind != "crafted" && kind != "ordinary")) {
        std::fprintf(stderr, "usage: colliding_names {files|dirs} {crafted|ordinary} N OUT\n");
        return 2;
    }
    const size_t count = std::strtoull(argv[3], nullptr, 10);
    const std::vector<std::string> names =
        kind == "crafted" ? crafted_names(count) : ordinary_names(count);
    std::vector<entry_fields> entries;
    entries.reserve(names.size());
    // An empty entry: no data, and the CRC-32 of nothing, which is 0.
    for (const std::string& name : names)
        entries.push_back({0, 0, 0, 0, form == "dirs" ? name + NAME_SEPARATOR + "f" : name});
    const bytes archive = file_table(entries);
    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    return out.good() ? 0 : 1;
}
