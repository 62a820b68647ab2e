#include "pack/list_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "common/archive_format.h"

namespace {

bool is_excluded(const struct stat& st, const std::vector<file_identity>& excluded) {
    return std::any_of(excluded.begin(), excluded.end(), [&](const file_identity& id) {
        return id.device == st.st_dev && id.inode == st.st_ino;
    });
}

bool read_directory(const std::string& path, std::vector<std::string>& names, std::string& error) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        error = path + ": cannot read directory: " + std::strerror(errno);
        return false;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int read_errno = errno;
    closedir(dir);
    if (read_errno != 0) {
        error = path + ": cannot read directory: " + std::strerror(read_errno);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool walk(const std::string& path, const std::string& prefix,
          const std::vector<file_identity>& excluded, tree_listing& listing) {
    std::vector<std::string> names;
    if (!read_directory(path, names, listing.error)) return false;
    for (const std::string& entry : names) {
        const std::string child = path + "/" + entry;
        const std::string name = prefix.empty() ? entry : prefix + NAME_SEPARATOR + entry;
        struct stat st;
        if (lstat(child.c_str(), &st) != 0) {
            listing.error = child + ": " + std::strerror(errno);
            return false;
        }
        if (is_excluded(st, excluded)) continue;
        if (S_ISLNK(st.st_mode)) {
            listing.warnings.push_back(child + ": symbolic link skipped");
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            listing.warnings.push_back(child + ": special file skipped");
            continue;
        }
        if (entry.find(NAME_SEPARATOR) != std::string::npos) {
            listing.error = child + ": name holds a backslash, which the archive reads as a "
                                    "directory separator";
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!walk(child, name, excluded, listing)) return false;
        } else {
            listing.files.push_back({child, name});
        }
    }
    return true;
}

} // namespace

tree_listing list_tree(const std::string& root, const std::vector<file_identity>& excluded) {
    tree_listing listing;
    struct stat st;
    if (stat(root.c_str(), &st) != 0) {
        listing.error = root + ": " + std::strerror(errno);
        return listing;
    }
    if (!S_ISDIR(st.st_mode)) {
        listing.error = root + ": not a directory";
        return listing;
    }
    walk(root, "", excluded, listing);
    return listing;
}
