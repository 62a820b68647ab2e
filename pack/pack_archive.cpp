// SPDX-License-Identifier: MIT
#include "pack/pack_archive.h"

#include <utility>

#include "host/host.h"
#include "pack/temp_file.h"
#include "pack/tree_feed.h"
#include "pack/write_archive.h"

namespace {

// The file name of `path`, and the directory it lies in, as the host splits
// them.
std::pair<std::string, std::string> split_path(const std::string& path) {
    const char* const separators = HOST_SYSTEM == host_system::windows ? "/\\" : "/";
    const size_t last = path.find_last_of(separators);
    if (last == std::string::npos) return {".", path};
    return {last == 0 ? path.substr(0, 1) : path.substr(0, last), path.substr(last + 1)};
}

} // namespace

// The archive being written, and the one it replaces, are not packed into it
// when they lie inside the tree. The rename replaces the archive's name, not
// the file behind it: where that file has another name in the tree, through
// a symbolic link at the archive's path or as a hard link, it stays as it is
// and is left out with a warning, as the user may not know of the link.
std::vector<excluded_file> files_to_skip(const std::string& archive_path, const host_file* temp) {
    std::vector<excluded_file> skip;
    file_identity identity;
    if (temp != nullptr && query_file_identity(*temp, &identity))
        skip.push_back({identity, "", "", {}});
    path_info info;
    if (!query_path(archive_path.c_str(), links::follow, &info)) return skip;
    path_info link;
    if (query_path(archive_path.c_str(), links::do_not_follow, &link) &&
        link.type == path_type::symbolic_link) {
        skip.push_back({info.identity,
                        "not packed: " + archive_path +
                            " links to it; the new archive replaces the "
                            "link, not this file",
                        "",
                        {}});
        return skip;
    }
    skip.push_back(file_to_skip(archive_path, info.identity,
                                "not packed: it is another name (a hard link) of " + archive_path +
                                    "; the new archive replaces that name, not this file"));
    return skip;
}

excluded_file file_to_skip(const std::string& path, const file_identity& identity,
                           const std::string& warning) {
    excluded_file skipped{identity, warning, "", {}};
    const auto [directory, name] = split_path(path);
    path_info directory_info;
    if (query_path(directory.c_str(), links::follow, &directory_info)) {
        skipped.own_name = name;
        skipped.own_directory = directory_info.identity;
    }
    return skipped;
}

pack_report pack_archive(const std::string& archive_path, const std::string& dir,
                         const pack_options& options) {
    pack_report report;
    temp_file temp;
    if (!make_temp_beside(archive_path, &temp, &report.error)) return report;
    tree_feed feed(dir, files_to_skip(archive_path, &temp.file), options.encoding,
                   static_cast<bool>(options.on_progress));
    const bool written = write_archive(temp.file, archive_path, feed, options, &report);
    // A listing that fails ends the files it hands over, and its error comes
    // before any the packing met: the listing's failure is what needs fixing.
    const tree_listing& listed = feed.result();
    report.warnings.insert(report.warnings.begin(), listed.warnings.begin(), listed.warnings.end());
    if (listed.error.code != pack_error_code::none) {
        report.error = listed.error;
        discard(&temp);
        return report;
    }
    if (!written) {
        discard(&temp);
        return report;
    }
    commit(&temp, archive_path, &report.error, &report.warnings);
    return report;
}
