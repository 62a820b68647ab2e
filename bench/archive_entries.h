#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The entries of a well-formed archive, read for benchmarking: where each
// entry's packed bytes lie in the loaded image and how long it unpacks to.
struct bench_entry {
    uint32_t data_offset;
    uint32_t unpacked_length;
    uint32_t packed_length;
};

struct bench_archive {
    std::vector<uint8_t> image;
    std::vector<bench_entry> entries;
};

// Loads the whole archive into memory and lists its entries; false if the
// file cannot be read.
bool load_bench_archive(const std::string& path, bench_archive* archive);
