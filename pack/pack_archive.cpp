#include "pack/pack_archive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/archive_format.h"
#include "common/u32le.h"
#include "pack/crc32.h"
#include "pack/file_entry.h"
#include "pack/list_tree.h"

namespace {

// Any chunk type but the file table is skipped by a reader; this one holds
// the entries' data.
constexpr uint32_t CHUNK_TYPE_DATA = 2;

std::string errno_text() {
    return std::strerror(errno);
}

bool write_all(int fd, const uint8_t* bytes, size_t count) {
    while (count != 0) {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

// Reads a whole regular file; `error` says why not.
bool read_file(const std::string& path, std::vector<uint8_t>& content, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": cannot read: " + errno_text();
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        error = path + ": cannot read: " + errno_text();
        close(fd);
        return false;
    }
    if (uint64_t(st.st_size) >= ARCHIVE_SIZE_LIMIT) {
        error = path + ": file of 4 GiB or more; the archive holds no such entry";
        close(fd);
        return false;
    }
    content.resize(size_t(st.st_size));
    size_t have = 0;
    for (;;) {
        // One byte of room more than expected notices a file that grew.
        if (have == content.size()) content.resize(have + 1 + have / 2);
        const ssize_t n = read(fd, content.data() + have, content.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = path + ": cannot read: " + errno_text();
            close(fd);
            return false;
        }
        if (n == 0) break;
        have += size_t(n);
        if (have >= ARCHIVE_SIZE_LIMIT) {
            error = path + ": file of 4 GiB or more; the archive holds no such entry";
            close(fd);
            return false;
        }
    }
    close(fd);
    content.resize(have);
    return true;
}

struct temp_file {
    std::string path;
    int fd = -1;
};

bool make_temp_beside(const std::string& archive_path, temp_file& temp, std::string& error) {
    std::string pattern = archive_path + ".tmp-XXXXXX";
    temp.fd = mkstemp(pattern.data());
    if (temp.fd < 0) {
        error = archive_path + ": cannot create: " + errno_text();
        return false;
    }
    temp.path = pattern;
    // mkstemp makes the file private; an archive gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(temp.fd, 0666 & ~mask);
    return true;
}

void discard(temp_file& temp) {
    if (temp.fd >= 0) close(temp.fd);
    temp.fd = -1;
    unlink(temp.path.c_str());
}

std::vector<file_identity> identities_to_skip(const std::string& archive_path, int temp_fd) {
    std::vector<file_identity> skip;
    struct stat st;
    if (fstat(temp_fd, &st) == 0) skip.push_back({st.st_dev, st.st_ino});
    if (stat(archive_path.c_str(), &st) == 0) skip.push_back({st.st_dev, st.st_ino});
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

bool write_archive(int fd, const tree_listing& listing, const pack_options& options,
                   std::string& error) {
    uint8_t header[CHUNK_HEADER_SIZE];
    write_u32le(header, CHUNK_TYPE_DATA);
    write_u32le(header + 4, 0); // patched once the data's length is known
    if (!write_all(fd, header, sizeof header)) {
        error = "cannot write archive: " + errno_text();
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
        if (!write_all(fd, data.data(), data.size())) {
            error = file.path + ": cannot write archive: " + errno_text();
            return false;
        }
        data_end += data.size();
    }
    // A file table chunk holds at least one entry, so an empty tree gives an
    // archive of one empty data chunk.
    if (!table.empty()) {
        write_u32le(header, CHUNK_TYPE_FILE_TABLE);
        write_u32le(header + 4, uint32_t(table.size()));
        if (!write_all(fd, header, sizeof header) || !write_all(fd, table.data(), table.size())) {
            error = "cannot write archive: " + errno_text();
            return false;
        }
    }
    write_u32le(header, uint32_t(data_end - CHUNK_HEADER_SIZE));
    if (pwrite(fd, header, 4, 4) != 4) {
        error = "cannot write archive: " + errno_text();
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
    tree_listing listing = list_tree(dir, identities_to_skip(archive_path, temp.fd));
    report.warnings = std::move(listing.warnings);
    if (!listing.error.empty()) {
        report.error = std::move(listing.error);
        discard(temp);
        return report;
    }
    if (!write_archive(temp.fd, listing, options, report.error)) {
        if (report.error.rfind("cannot write", 0) == 0)
            report.error = archive_path + ": " + report.error;
        discard(temp);
        return report;
    }
    if (close(temp.fd) != 0) {
        temp.fd = -1;
        report.error = archive_path + ": cannot write archive: " + errno_text();
        discard(temp);
        return report;
    }
    temp.fd = -1;
    if (rename(temp.path.c_str(), archive_path.c_str()) != 0) {
        report.error = archive_path + ": cannot rename into place: " + errno_text();
        discard(temp);
    }
    return report;
}
