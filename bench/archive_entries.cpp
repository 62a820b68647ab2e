/*
 * Loads a file whole into the archive's image and walks it as chunks, each led by a little-endian
 * type and length word; every 20-byte record inside a type-1 chunk adds an entry.
 */
#include "bench/archive_entries.h"

#include <fstream>
#include <iterator>

#include "common/u32le.h"

bool load_bench_archive(const std::string& path, bench_archive* archive) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    archive->image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::vector<uint8_t>& a = archive->image;
    size_t cursor = 0;
    while (cursor + 8 <= a.size()) {
        const uint32_t type = read_u32le(&a[cursor]);
        const uint32_t length = read_u32le(&a[cursor + 4]);
        cursor += 8;
        const size_t end = cursor + length;
        if (end > a.size()) return false;
        if (type == 1) {
            while (cursor + 20 <= end) {
                archive->entries.push_back({read_u32le(&a[cursor + 4]), read_u32le(&a[cursor + 8]),
                                            read_u32le(&a[cursor + 12])});
                // Each record spans 20 bytes plus the tail length held at its offset 16.
                cursor += 20 + read_u32le(&a[cursor + 16]);
            }
        }
        cursor = end;
    }
    return true;
}
