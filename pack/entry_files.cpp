// SPDX-License-Identifier: MIT
#include "pack/entry_files.h"

#include <algorithm>
#include <map>

#include "extract/disk/entry_directory.h"
#include "extract/entry_name.h"

namespace {

// The path the extractor writes `entry` to, joined by the host's separator;
// empty when it writes none.
std::string written_path(const archive_entry& entry, const name_encoding* encoding,
                         std::string* text) {
    extract_options options;
    options.encoding = encoding;
    entry_name name;
    // The name is read with the extractor's own rules, with only the encoding set.
    read_entry_name(options, entry.name, &name);
    *text = name.text;
    // A name that cannot be decoded or is unsafe yields no path, but `text` is still set for
    // messages.
    if (name.undecodable || !name.safe) return {};
    char path[NAME_TEXT_BUFFER_SIZE];
    size_t leaf = 0;
    if (!entry_path(name.text, path, &leaf)) return {};
    return path;
}

} // namespace

tree_match match_entries(const std::vector<archive_entry>& entries,
                         const std::vector<tree_file>& files, const name_encoding* encoding) {
    tree_match match;
    // The tree's names are joined by the archive's separator; the paths by
    // the host's.
    std::map<std::string, size_t> file_at;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string path = files[i].name;
        for (char& c : path)
            if (c == NAME_SEPARATOR) c = HOST_SEPARATOR;
        const std::string key = file_key(path);
        // A file whose key cannot be formed is left out. Of two files with one key, emplace keeps
        // the first.
        if (!key.empty()) file_at.emplace(key, i);
    }
    std::vector<std::string> keys(entries.size());
    std::map<std::string, size_t> last_at;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string text;
        const std::string path = written_path(entries[i], encoding, &text);
        if (!path.empty()) keys[i] = file_key(path);
        match.places.push_back({entry_role::not_written, 0, text});
        // Later entries overwrite earlier ones, so each key ends with its highest index. For
        // example, entries 2 and 7 at one path give 7, and entry 2 becomes superseded.
        if (!keys[i].empty()) last_at[keys[i]] = i;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (keys[i].empty()) continue;
        entry_place& place = match.places[i];
        if (last_at[keys[i]] != i) {
            place.role = entry_role::superseded;
            continue;
        }
        const auto found = file_at.find(keys[i]);
        place.role = found == file_at.end() ? entry_role::missing : entry_role::compared;
        if (found != file_at.end()) place.file = found->second;
    }
    // A file is new when no entry with a path reaches its key.
    for (const auto& [key, index] : file_at)
        if (last_at.find(key) == last_at.end()) match.new_files.push_back(index);
    // The map iterates in key order; sorting the indices restores the listing's order.
    std::sort(match.new_files.begin(), match.new_files.end());
    return match;
}
