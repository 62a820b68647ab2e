// SPDX-License-Identifier: MIT
// The extractor's own disk work with nothing decoded: the floor a whole run of
// unchunk can come down to.
//
//   fs_floor ARCHIVE     the entries of a packed archive, in archive order
//   fs_floor DIRECTORY   the regular files of a corpus directory, in path order
//
// Run in an empty directory. For each entry, as the extractor does: its
// listing line on the standard output, the extractor's writer finding or
// making its directories (one query per component when the entry stays in the
// directory of the one before), the creation of its file, one write of its
// content's size from a zero buffer reused for every entry, and the close. The archive is mapped,
// and only its file tables are read.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/archive_reader.h"
#include "extract/disk/write_output_file.h"
#include "extract/extract_archive.h"

namespace {

constexpr size_t LISTING_BUFFER_SIZE = 64 * 1024;

// What the floor needs of an entry: its listing line's fields.
struct floor_entry {
    file_entry header;
    std::string name; // backslash-separated
};

// The entries of the archive at `path`, or of the corpus directory; false if
// it is neither, or an archive whose structure is damaged.
bool list_entries(const char* path, std::vector<floor_entry>* entries) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory(path, error)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(path, error))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            std::string name = fs::relative(f, path).generic_string();
            std::replace(name.begin(), name.end(), '/', NAME_SEPARATOR);
            const auto size = static_cast<uint32_t>(fs::file_size(f));
            entries->push_back({{0, 0, size, size, 0}, name});
        }
        return true;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0 ||
        static_cast<uint64_t>(st.st_size) >= ARCHIVE_SIZE_LIMIT)
        return false;
    const auto size = static_cast<size_t>(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (view == MAP_FAILED) return false;
    archive_reader reader =
        start_reading(static_cast<const uint8_t*>(view), static_cast<uint32_t>(size));
    archive_entry entry;
    reader_step step;
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry)
        entries->push_back({entry.header, entry.name});
    munmap(view, size);
    if (step == reader_step::damaged) {
        std::fprintf(stderr, "fs_floor: %s: at byte %u: %s\n", path, reader.cursor,
                     archive_damage_text(reader.damage));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fs_floor ARCHIVE|DIRECTORY\n");
        return 2;
    }
    std::vector<floor_entry> entries;
    if (!list_entries(argv[1], &entries)) return 2;
    uint32_t largest = 0;
    for (const floor_entry& e : entries) largest = std::max(largest, e.header.unpacked_length);
    // Never written: its pages are the kernel's shared zero page.
    auto* const zeros = static_cast<uint8_t*>(std::calloc(size_t{largest} + 1, 1));
    if (zeros == nullptr) return 2;

    std::setvbuf(stdout, nullptr, _IOFBF, LISTING_BUFFER_SIZE);
    disk_writer writer;
    int status = 0;
    for (const floor_entry& e : entries) {
        const file_entry& h = e.header;
        std::printf("crc=%#8.8x len=%u/%u name='%s'\n", h.crc, h.unpacked_length, h.packed_length,
                    e.name.c_str());
        content_in_hand zeros_for_entry{zeros, h.unpacked_length};
        char reason[1];
        if (write_output_file(&writer, e.name.c_str(),
                              content_source{give_content_in_hand, &zeros_for_entry}, reason,
                              0) != sink_result::written)
            status = 1;
    }
    end_disk_writer(&writer);
    std::free(zeros);
    return std::fflush(stdout) == 0 ? status : 1;
}
