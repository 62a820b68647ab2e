// SPDX-License-Identifier: MIT
#include "pack/dedupe.h"

#include <bit>
#include <cstring>

uint64_t content_hash(std::span<const uint8_t> content) {
    // The content's length is mixed into the starting value before any byte.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ content.size();
    size_t i = 0;
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, content.data() + i, 8);
        h = std::rotl((h ^ w) * 0xFF51AFD7ED558CCDull, 29);
    }
    // Any trailing 0 to 7 bytes are folded in one at a time.
    for (; i < content.size(); ++i) h = std::rotl((h ^ content[i]) * 0xC4CEB9FE1A85EC53ull, 29);
    return h ^ (h >> 32);
}

bool note_hash(hash_sightings* sightings, uint64_t hash, size_t index) {
    // emplace keeps an existing mapping, and the line below lowers it. The map therefore ends with
    // the lowest index, whatever order the workers arrive in.
    const auto [it, added] = sightings->first_with_hash.emplace(hash, index);
    if (!added && it->second > index) it->second = index;
    // This is true only when a strictly lower index already had the hash. For example, noting 5
    // and then 3 returns false both times, and noting 5 again then returns true.
    return !added && it->second < index;
}

content_key key_of(std::span<const uint8_t> content) {
    return {content.size(), content_hash(content), sha256(content)};
}

int64_t find_copy(const dedupe_index& index, const content_key& key) {
    const auto [first, last] = index.by_hash.equal_range(key.hash);
    // Entries sharing the hash are confirmed by size and SHA-256, and the first one that matches
    // is returned.
    for (auto it = first; it != last; ++it)
        if (it->second.size == key.size && it->second.digest == key.digest)
            return int64_t(it->second.index);
    return -1;
}

void add_to_index(dedupe_index* index, const content_key& key, size_t entry) {
    index->by_hash.emplace(key.hash, dedupe_index::written_entry{entry, key.size, key.digest});
}
