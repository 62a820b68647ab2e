// SPDX-License-Identifier: MIT
#include "pack/pack_archive.h"

#include "host/host.h"
#include "pack/temp_file.h"
#include "pack/tree_feed.h"
#include "pack/write_archive.h"

namespace {

// The archive being written, and the one it replaces, are not packed into it
// when they lie inside the tree. Where the archive's path is a symbolic link,
// the rename replaces the link, not the file it leads to: that file, most
// likely an older archive, stays as it is and is left out with a warning, as
// the user may not know that the link leads into the tree.
std::vector<excluded_file> files_to_skip(const std::string& archive_path, host_file temp) {
    std::vector<excluded_file> skip;
    file_identity identity;
    if (query_file_identity(temp, &identity)) skip.push_back({identity, ""});
    path_info info;
    if (!query_path(archive_path.c_str(), links::follow, &info)) return skip;
    path_info link;
    const bool is_link = query_path(archive_path.c_str(), links::do_not_follow, &link) &&
                         link.type == path_type::symbolic_link;
    skip.push_back({info.identity, is_link ? "not packed: " + archive_path +
                                                 " links to it; the new archive replaces the "
                                                 "link, not this file"
                                           : ""});
    return skip;
}

} // namespace

pack_report pack_archive(const std::string& archive_path, const std::string& dir,
                         const pack_options& options) {
    pack_report report;
    temp_file temp;
    if (!make_temp_beside(archive_path, &temp, &report.error)) return report;
    tree_feed feed(dir, files_to_skip(archive_path, temp.file),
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
