// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstdio>

#include "common/archive_format.h"
#include "extract/extract_archive.h"
#include "host/host.h"

namespace {

// A wrong argument count, or an archive that cannot be opened, sized or mapped.
constexpr int EXIT_CANNOT_START = -1;
// Enough listing lines per write that a long listing costs few system calls.
constexpr size_t LISTING_BUFFER_SIZE = 64 * 1024;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return EXIT_CANNOT_START;
    mapped_file archive;
    // The walk reads the whole image once, front to back: mapping it in one
    // go costs far less than a fault per page on the way.
    if (!map_file(argv[1], ARCHIVE_SIZE_LIMIT, map_paging::populate, &archive))
        return EXIT_CANNOT_START;
    set_standard_output_binary();
    if (!is_terminal(standard_stream::output))
        std::setvbuf(stdout, nullptr, _IOFBF, LISTING_BUFFER_SIZE);
    // An entry that names the archive itself is refused rather than written
    // over the image being read.
    file_identity identity;
    const bool identified = query_file_identity(archive.file, &identity);
    extract_status status =
        extract_mapped_archive(archive.view, disk_sink(identified ? &identity : nullptr));
    unmap_file(&archive);
    // A listing that did not reach its destination in full is no success.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == EXTRACT_COMPLETE)
        status = EXTRACT_INCOMPLETE;
    return status;
}
