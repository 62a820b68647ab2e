// SPDX-License-Identifier: MIT
#include "extract/disk/entry_directory.h"

#include <cassert>
#include <cstring>

namespace {

// Where a component of the name ends. The host's file system splits at '/'
// whatever the name's rules say, so a '/' ends a component here too; it is
// resolved like any other, only not made unless the host reads the name's
// '/' as its own separator.
bool ends_component(char c) {
    return c == NAME_SEPARATOR || c == '/';
}

bool makes_directory_at(char c) {
    return c == NAME_SEPARATOR || (c == '/' && HOST_SPLITS_NAMES_AT_SLASH);
}

void drop_levels_from(entry_directories* d, size_t first) {
    while (d->levels > first) close_directory(d->level[--d->levels].dir);
}

host_directory held_parent(const entry_directories* d) {
    return d->levels == 0 ? d->root : d->level[d->levels - 1].dir;
}

// Opens the component at d->path[start, end) (terminated at end), making it
// when asked and missing, and holds it as the next level. The last directory
// of a name is made before anything is asked, and the others asked first, as
// a lookup by path makes them.
bool open_level(entry_directories* d, size_t start, size_t end, bool make, bool last) {
    const host_directory parent = held_parent(d);
    directory_level level{host_directory{}, file_identity{}, false, end};
    // A component this run made is trusted only as that very directory.
    if (const file_identity* made = find_made(&d->made, d->path)) {
        if (open_directory_at(parent, d->path, start, links::do_not_follow, &level.dir,
                              &level.identity) != open_directory_result::opened)
            return false;
        if (!same_file(level.identity, *made)) {
            close_directory(level.dir);
            return false;
        }
        level.made = true;
        d->level[d->levels++] = level;
        return true;
    }
    make_directory_result made = make_directory_result::already_exists;
    if (make && last) {
        made = make_directory_at(parent, d->path, start);
    } else {
        const open_directory_result opened =
            open_directory_at(parent, d->path, start, links::follow, &level.dir, &level.identity);
        if (opened == open_directory_result::opened) {
            d->level[d->levels++] = level;
            return true;
        }
        if (opened == open_directory_result::failed || !make) return false;
        made = make_directory_at(parent, d->path, start);
    }
    if (made == make_directory_result::failed) return false;
    // One made here is opened as the directory itself, not through a link
    // that might have taken its place since; one that was there already is
    // followed, as a path to it would be.
    level.made = made == make_directory_result::created;
    if (open_directory_at(parent, d->path, start, level.made ? links::do_not_follow : links::follow,
                          &level.dir, &level.identity) != open_directory_result::opened)
        return false;
    if (level.made && !remember_made(&d->made, d->path, level.identity)) {
        close_directory(level.dir);
        return false;
    }
    d->level[d->levels++] = level;
    return true;
}

// Whether the held level `i` is still what its component in d->path
// (terminated at its end) leads to.
bool level_still_there(const entry_directories* d, size_t i, size_t start) {
    const directory_level& level = d->level[i];
    const host_directory parent = i == 0 ? d->root : d->level[i - 1].dir;
    return directory_still_at(parent, d->path, start,
                              level.made ? links::do_not_follow : links::follow, level.identity);
}

} // namespace

bool open_entry_directory(entry_directories* d, const char* name, host_directory* dir,
                          size_t* leaf) {
    const size_t length = std::strlen(name);
    if (length >= NAME_TEXT_BUFFER_SIZE) return false;
    // Where the directory part of the name ends: its last directory is made
    // before anything is asked.
    const char* last_end = nullptr;
    for (const char* p = name; *p != '\0'; ++p)
        if (makes_directory_at(*p)) last_end = p;

    size_t depth = 0;            // levels of this entry's directory held so far
    size_t end = d->root_length; // where the path built so far ends
    const char* p = name;
    for (const char* q = name; *q != '\0'; ++q) {
        if (!ends_component(*q)) continue;
        const size_t size = static_cast<size_t>(q - p);
        const char* const component = p;
        p = q + 1;
        // An empty component and "." leave the directory as it is.
        if (size == 0 || (size == 1 && component[0] == '.')) continue;
        const size_t start = depth == 0 ? d->root_length : end + 1;
        assert(depth < DIRECTORY_LEVELS_MAX && start + size < sizeof d->path);
        // The last entry's component at this depth, when it is the same one,
        // is held already: it only has to be still there.
        const bool held = depth < d->levels && d->level[depth].end == start + size &&
                          std::memcmp(d->path + start, component, size) == 0;
        if (depth > 0) d->path[end] = HOST_SEPARATOR;
        std::memcpy(d->path + start, component, size);
        d->path[start + size] = '\0';
        if (held && level_still_there(d, depth, start)) {
            end = start + size;
            ++depth;
            continue;
        }
        // A made directory that is gone from its name refuses the entry;
        // any other is looked up again, as a path would find it now.
        const bool made_and_moved = held && d->level[depth].made;
        drop_levels_from(d, depth);
        if (made_and_moved) return false;
        if (!open_level(d, start, start + size, makes_directory_at(*q), q == last_end))
            return false;
        end = start + size;
        ++depth;
    }
    drop_levels_from(d, depth);
    const size_t start = depth == 0 ? d->root_length : end + 1;
    if (depth > 0) d->path[end] = HOST_SEPARATOR;
    std::memcpy(d->path + start, p, static_cast<size_t>(name + length - p) + 1);
    *dir = held_parent(d);
    *leaf = start;
    return true;
}

bool set_entry_root(entry_directories* d, host_directory root, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (length >= ROOT_PREFIX_MAX) return false;
    assert(d->levels == 0);
    d->root = root;
    d->root_length = length;
    std::memcpy(d->path, prefix, length);
    return true;
}

bool entry_path(const char* name, char path[NAME_TEXT_BUFFER_SIZE], size_t* leaf) {
    size_t end = 0;
    const char* p = name;
    for (const char* q = name;; ++q) {
        if (*q != '\0' && !ends_component(*q)) continue;
        const size_t size = static_cast<size_t>(q - p);
        const bool last = *q == '\0';
        const char* const component = p;
        p = q + 1;
        if (size == 1 && component[0] == '.' && last) return false;
        if (!last && (size == 0 || (size == 1 && component[0] == '.'))) continue;
        if (last && size == 0) return false;
        const size_t start = end == 0 ? 0 : end + 1;
        if (start + size >= NAME_TEXT_BUFFER_SIZE) return false;
        if (start > 0) path[end] = HOST_SEPARATOR;
        std::memcpy(path + start, component, size);
        end = start + size;
        path[end] = '\0';
        if (last) {
            *leaf = start;
            return true;
        }
    }
}

void end_directory_run(entry_directories* d) {
    drop_levels_from(d, 0);
    forget_made(&d->made);
}
