// SPDX-License-Identifier: MIT
#include "pack/dedupe.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "host/host.h"

namespace {

constexpr size_t COMPARE_PIECE = size_t{1} << 20;

// Whether the file at `path` now holds exactly `content`; false on any
// failure to read it.
bool file_equals(const std::string& path, std::span<const uint8_t> content) {
    host_file file;
    if (!open_for_reading(path.c_str(), &file)) return false;
    std::vector<uint8_t> piece(std::min(content.size() + 1, COMPARE_PIECE));
    size_t at = 0;
    bool equal = true;
    for (;;) {
        size_t n = 0;
        if (!read_some(file, piece.data(), piece.size(), &n)) {
            equal = false;
            break;
        }
        if (n == 0) break;
        if (n > content.size() - at || std::memcmp(piece.data(), content.data() + at, n) != 0) {
            equal = false;
            break;
        }
        at += n;
    }
    close_file(file);
    return equal && at == content.size();
}

} // namespace

uint64_t content_hash(std::span<const uint8_t> content) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ content.size();
    size_t i = 0;
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, content.data() + i, 8);
        h = std::rotl((h ^ w) * 0xFF51AFD7ED558CCDull, 29);
    }
    for (; i < content.size(); ++i) h = std::rotl((h ^ content[i]) * 0xC4CEB9FE1A85EC53ull, 29);
    return h ^ (h >> 32);
}

bool note_hash(hash_sightings* sightings, uint64_t hash, size_t index) {
    const auto [it, added] = sightings->first_with_hash.emplace(hash, index);
    if (!added && it->second > index) it->second = index;
    return !added && it->second < index;
}

int64_t find_copy(const dedupe_index& index, uint64_t hash, std::span<const uint8_t> content) {
    const auto [first, last] = index.by_hash.equal_range(hash);
    for (auto it = first; it != last; ++it)
        if (file_equals(*it->second.path, content)) return int64_t(it->second.index);
    return -1;
}

void add_to_index(dedupe_index* index, uint64_t hash, size_t entry, const std::string& path) {
    index->by_hash.emplace(hash, dedupe_index::written_entry{entry, &path});
}
