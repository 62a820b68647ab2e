// SPDX-License-Identifier: MIT
#include "pack/list_tree.h"

#include <algorithm>
#include <cstdlib>

#include "common/archive_format.h"
#include "pack/stored_name.h"

std::string file_key(const std::string& path) {
    std::string key(path.size() * 4 + 16, '\0');
    if (!file_system_key(path.c_str(), key.data(), key.size())) return {};
    key.resize(std::char_traits<char>::length(key.c_str()));
    return key;
}

namespace {

// Whether `entry` is `own_name`, as the file system tells names apart: on
// Windows the archive may be named in other case than the tree lists it.
bool is_own_name(const std::string& entry, const std::string& own_name) {
    if (entry == own_name) return true;
    const std::string key = file_key(entry);
    return !key.empty() && key == file_key(own_name);
}

const excluded_file* find_excluded(const file_identity& identity,
                                   const std::vector<excluded_file>& excluded) {
    const auto found = std::find_if(excluded.begin(), excluded.end(), [&](const excluded_file& e) {
        return same_file(e.identity, identity);
    });
    return found == excluded.end() ? nullptr : &*found;
}

bool read_directory(host_file directory, const std::string& path, std::vector<std::string>& names,
                    pack_error& error) {
    const auto add_name = [](void* context, const char* name) {
        static_cast<std::vector<std::string>*>(context)->push_back(name);
    };
    char* unheld = nullptr;
    if (!list_open_directory(directory, path.c_str(), add_name, &names, &unheld)) {
        error = unheld != nullptr ? path_error(pack_error_code::name_not_in_code_page, unheld)
                                  : host_error(pack_error_code::cannot_read_directory, path);
        std::free(unheld);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

struct listing_state {
    const std::vector<excluded_file>& excluded;
    const name_encoding* encoding;
    const std::function<bool(tree_file&&)>& on_file;
    tree_listing& listing;
};

// False when the listing ends here: on an error, or when the receiver has had
// enough.
bool list_below(host_file directory, const file_identity& identity, const std::string& path,
                const std::string& prefix, listing_state& state);

// The directory `entry` of `parent`, opened only if it is still the one
// `info` tells of.
bool list_subdirectory(host_file parent, const std::string& entry, const std::string& child,
                       const path_info& info, const std::string& name, listing_state& state) {
    host_file directory;
    switch (open_directory_at(parent, entry.c_str(), child.c_str(), &info.identity, &directory)) {
    case open_at_result::opened:
        break;
    case open_at_result::changed:
        state.listing.warnings.push_back(child + REPLACED_WARNING);
        return true;
    case open_at_result::failed:
        state.listing.error = host_error(pack_error_code::cannot_read_directory, child);
        return false;
    }
    const bool go_on = list_below(directory, info.identity, child, name, state);
    close_file(directory);
    return go_on;
}

bool list_below(host_file directory, const file_identity& identity, const std::string& path,
                const std::string& prefix, listing_state& state) {
    tree_listing& listing = state.listing;
    std::vector<std::string> names;
    if (!read_directory(directory, path, names, listing.error)) return false;
    // The archive has no directory entries, so a directory without files would
    // vanish unnoticed. The root itself is never stored, empty or not.
    if (names.empty() && !prefix.empty())
        listing.warnings.push_back(path +
                                   ": empty directory not stored (the archive holds files only)");
    for (const std::string& entry : names) {
        const std::string child = path + "/" + entry;
        const std::string name = prefix.empty() ? entry : prefix + NAME_SEPARATOR + entry;
        path_info info;
        if (!query_path_at(directory, entry.c_str(), child.c_str(), &info)) {
            listing.error = host_error(pack_error_code::cannot_query, child);
            return false;
        }
        if (const excluded_file* e = find_excluded(info.identity, state.excluded)) {
            const bool own_name =
                is_own_name(entry, e->own_name) && same_file(identity, e->own_directory);
            if (!e->warning.empty() && !own_name)
                listing.warnings.push_back(child + ": " + e->warning);
            continue;
        }
        if (info.type == path_type::symbolic_link) {
            listing.warnings.push_back(child + ": symbolic link skipped");
            continue;
        }
        if (info.type == path_type::other) {
            listing.warnings.push_back(child + ": special file skipped");
            continue;
        }
        if (entry.find(NAME_SEPARATOR) != std::string::npos) {
            listing.error = path_error(pack_error_code::backslash_in_name, child);
            return false;
        }
        if (info.type == path_type::directory) {
            // One whose name is already too long to store holds nothing that
            // could be packed, and is refused unopened, as a file of that
            // name would be. That holds the walk's depth, and the descriptors
            // and memory it takes, to what a stored name allows: a tree
            // thousands of directories deep is refused at the first one too
            // long, where the walk would go down to the bottom or to the end
            // of its stack.
            listing.error = directory_name_error(child, name, state.encoding);
            if (listing.error.code != pack_error_code::none) return false;
            if (!list_subdirectory(directory, entry, child, info, name, state)) return false;
        } else if (!state.on_file(
                       {child, name, info.size, info.identity, identity, path.size() + 1})) {
            return false;
        }
    }
    return true;
}

} // namespace

tree_listing list_tree(const std::string& root, const std::vector<excluded_file>& excluded,
                       const name_encoding* encoding,
                       const std::function<bool(tree_file&&)>& on_file) {
    tree_listing listing;
    path_info info;
    if (!query_path(root.c_str(), links::follow, &info)) {
        listing.error = host_error(pack_error_code::cannot_query, root);
        return listing;
    }
    if (info.type != path_type::directory) {
        listing.error = path_error(pack_error_code::not_a_directory, root);
        return listing;
    }
    host_file directory;
    switch (
        open_directory_at(host_file{}, root.c_str(), root.c_str(), &info.identity, &directory)) {
    case open_at_result::opened:
        break;
    case open_at_result::changed:
        listing.error = path_error(pack_error_code::not_a_directory, root);
        return listing;
    case open_at_result::failed:
        listing.error = host_error(pack_error_code::cannot_read_directory, root);
        return listing;
    }
    listing_state state{excluded, encoding, on_file, listing};
    list_below(directory, info.identity, root, "", state);
    close_file(directory);
    return listing;
}
