#include "pack/pack_archive.h"

#include "common/archive_format.h"
#include "common/host_file.h"
#include "common/u32le.h"
#include "pack/crc32.h"
#include "pack/file_entry.h"
#include "pack/list_tree.h"
#include "pack/pack_host.h"

namespace {

// Any chunk type but the file table is skipped by a reader; this one holds
// the entries' data.
constexpr uint32_t CHUNK_TYPE_DATA = 2;

// Reads a whole regular file; `error` says why not.
bool read_file(const std::string& path, std::vector<uint8_t>& content, std::string& error) {
    host_file file;
    if (!open_for_reading(path, file)) {
        error = path + ": cannot read: " + last_error_text();
        return false;
    }
    uint64_t size = 0;
    if (!query_file_size(file, size)) {
        error = path + ": cannot read: " + last_error_text();
        close_file(file);
        return false;
    }
    if (size >= ARCHIVE_SIZE_LIMIT) {
        error = path + ": file of 4 GiB or more; the archive holds no such entry";
        close_file(file);
        return false;
    }
    content.resize(size_t(size));
    size_t have = 0;
    for (;;) {
        // One byte of room more than expected notices a file that grew.
        if (have == content.size()) content.resize(have + 1 + have / 2);
        size_t n = 0;
        if (!read_some(file, content.data() + have, content.size() - have, n)) {
            error = path + ": cannot read: " + last_error_text();
            close_file(file);
            return false;
        }
        if (n == 0) break;
        have += n;
        if (have >= ARCHIVE_SIZE_LIMIT) {
            error = path + ": file of 4 GiB or more; the archive holds no such entry";
            close_file(file);
            return false;
        }
    }
    close_file(file);
    content.resize(have);
    return true;
}

struct temp_file {
    std::string path;
    host_file file;
    bool open = false;
};

bool make_temp_beside(const std::string& archive_path, temp_file& temp, std::string& error) {
    if (!create_unique_file(archive_path + ".tmp-", temp.path, temp.file)) {
        error = archive_path + ": cannot create: " + last_error_text();
        return false;
    }
    temp.open = true;
    return true;
}

void discard(temp_file& temp) {
    if (temp.open) close_file(temp.file);
    temp.open = false;
    remove_file(temp.path);
}

std::vector<file_identity> identities_to_skip(const std::string& archive_path, host_file temp) {
    std::vector<file_identity> skip;
    file_identity identity;
    if (query_file_identity(temp, identity)) skip.push_back(identity);
    path_info info;
    if (query_path(archive_path, info)) skip.push_back(info.identity);
    return skip;
}

// The entry's data: its stream when that is smaller, else the content itself.
// A compressed entry must not have both lengths equal, and this rule keeps it so.
std::vector<uint8_t> entry_data(const std::vector<uint8_t>& content, const pack_options& options) {
    if (!options.store) {
        std::vector<uint8_t> packed = encode_stream(content, options.encode);
        if (packed.size() < content.size()) return packed;
    }
    return content;
}

bool write_archive(host_file archive, const tree_listing& listing, const pack_options& options,
                   std::string& error) {
    uint8_t header[CHUNK_HEADER_SIZE];
    write_u32le(header, CHUNK_TYPE_DATA);
    write_u32le(header + 4, 0); // patched once the data's length is known
    if (!write_all(archive, header, sizeof header)) {
        error = "cannot write archive: " + last_error_text();
        return false;
    }
    uint64_t data_end = CHUNK_HEADER_SIZE;
    std::vector<uint8_t> table;
    std::vector<uint8_t> content;
    for (const tree_file& file : listing.files) {
        if (file.name.size() > NAME_LENGTH_MAX) {
            error = file.path + ": name of " + std::to_string(file.name.size()) +
                    " bytes; the archive holds at most " + std::to_string(NAME_LENGTH_MAX);
            return false;
        }
        if (!read_file(file.path, content, error)) return false;
        const std::vector<uint8_t> data = entry_data(content, options);
        const uint64_t archive_size =
            data_end + data.size() + CHUNK_HEADER_SIZE + table.size() + file_entry_size(file.name);
        if (archive_size >= ARCHIVE_SIZE_LIMIT) {
            error = file.path + ": the archive would reach 4 GiB";
            return false;
        }
        append_file_entry(table,
                          {crc32_ieee(content), uint32_t(data_end), uint32_t(content.size()),
                           uint32_t(data.size())},
                          file.name);
        if (!write_all(archive, data.data(), data.size())) {
            error = file.path + ": cannot write archive: " + last_error_text();
            return false;
        }
        data_end += data.size();
    }
    // A file table chunk holds at least one entry, so an empty tree gives an
    // archive of one empty data chunk.
    if (!table.empty()) {
        write_u32le(header, CHUNK_TYPE_FILE_TABLE);
        write_u32le(header + 4, uint32_t(table.size()));
        if (!write_all(archive, header, sizeof header) ||
            !write_all(archive, table.data(), table.size())) {
            error = "cannot write archive: " + last_error_text();
            return false;
        }
    }
    write_u32le(header, uint32_t(data_end - CHUNK_HEADER_SIZE));
    if (!write_at(archive, 4, header, 4)) {
        error = "cannot write archive: " + last_error_text();
        return false;
    }
    return true;
}

} // namespace

pack_report pack_archive(const std::string& archive_path, const std::string& dir,
                         const pack_options& options) {
    pack_report report;
    temp_file temp;
    if (!make_temp_beside(archive_path, temp, report.error)) return report;
    tree_listing listing = list_tree(dir, identities_to_skip(archive_path, temp.file));
    report.warnings = std::move(listing.warnings);
    if (!listing.error.empty()) {
        report.error = std::move(listing.error);
        discard(temp);
        return report;
    }
    if (!write_archive(temp.file, listing, options, report.error)) {
        if (report.error.rfind("cannot write", 0) == 0)
            report.error = archive_path + ": " + report.error;
        discard(temp);
        return report;
    }
    temp.open = false;
    if (!close_file(temp.file)) {
        report.error = archive_path + ": cannot write archive: " + last_error_text();
        discard(temp);
        return report;
    }
    if (!replace_file(temp.path, archive_path)) {
        report.error = archive_path + ": cannot rename into place: " + last_error_text();
        discard(temp);
    }
    return report;
}
