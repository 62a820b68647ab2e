// SPDX-License-Identifier: MIT
#include "extract/disk/written_names.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/archive_format.h"
#include "extract/name_components.h"
#include "host/host.h"

namespace {

constexpr size_t FIRST_CAPACITY = 256;

// The name as the host file system tells names apart. Where the host cannot
// say, its letters A to Z stand for themselves in either case, as every file
// system that ignores case reads them.
bool fold_name(const char* name, char* out, size_t capacity) {
    char separated[NAME_TEXT_BUFFER_SIZE];
    const size_t length = std::strlen(name);
    if (length >= sizeof separated || length >= capacity) return false;
    // Where the writer does not split at '/', the file system does.
    for (size_t i = 0; i <= length; ++i) separated[i] = name[i] == '/' ? NAME_SEPARATOR : name[i];
    if (file_system_key(separated, out, capacity)) return true;
    const bool ignores_case = HOST_SYSTEM == host_system::windows;
    for (size_t i = 0; i <= length; ++i) {
        const char c = separated[i];
        out[i] = ignores_case && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    }
    return true;
}

size_t hash_of(const char* name) {
    uint64_t h = 14695981039346656037ull; // FNV-1a
    for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 1099511628211ull;
    return size_t(h);
}

// The slot that holds `key`, or the free slot where it goes.
char** slot_of(char** slots, size_t capacity, const char* key) {
    for (size_t i = hash_of(key) & (capacity - 1);; i = (i + 1) & (capacity - 1))
        if (slots[i] == nullptr || std::strcmp(slots[i], key) == 0) return &slots[i];
}

bool grow(written_names* names) {
    const size_t capacity = names->capacity == 0 ? FIRST_CAPACITY : 2 * names->capacity;
    char** const slots = static_cast<char**>(std::calloc(capacity, sizeof(char*)));
    if (slots == nullptr) return false;
    for (size_t i = 0; i < names->capacity; ++i)
        if (names->slots[i] != nullptr)
            *slot_of(slots, capacity, names->slots[i]) = names->slots[i];
    std::free(names->slots);
    names->slots = slots;
    names->capacity = capacity;
    return true;
}

} // namespace

bool note_written(written_names* names, const char* name) {
    char key[NAME_TEXT_BUFFER_SIZE];
    if (!fold_name(name, key, sizeof key)) return false;
    // Kept at most half full, so that a probe soon meets a free slot.
    if (2 * (names->count + 1) > names->capacity && !grow(names)) return false;
    char** const slot = slot_of(names->slots, names->capacity, key);
    if (*slot != nullptr) return true;
    const size_t length = std::strlen(key);
    char* const copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, key, length + 1);
    *slot = copy;
    ++names->count;
    return false;
}

void release_written_names(written_names* names) {
    for (size_t i = 0; i < names->capacity; ++i) std::free(names->slots[i]);
    std::free(names->slots);
    *names = written_names{};
}
