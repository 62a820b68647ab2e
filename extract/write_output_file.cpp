// SPDX-License-Identifier: MIT
#include "extract/write_output_file.h"

#include "extract/entry_directory.h"
#include "extract/extract_archive.h"
#include "host/host.h"

namespace {

bool write_in_run(entry_directories* directories, const char* name, const uint8_t* bytes,
                  uint32_t count, const file_identity* archive) {
    host_directory dir;
    size_t leaf = 0;
    if (!open_entry_directory(directories, name, &dir, &leaf)) return false;
    // What already stands at the name is removed and a new file made, never
    // written through: a link there could lead out of the directory, a hard
    // link would change its other names too, and a FIFO would block the run.
    host_file file;
    if (create_replacing_at(dir, directories->path, leaf, archive, &file) !=
        replace_result::created)
        return false;
    const bool written = write_all(file, bytes, count);
    return close_file(file) && written;
}

// The run of the latest disk sink: the archive it spares, and the
// directories it made and holds.
struct disk_run {
    const file_identity* archive = nullptr;
    entry_directories directories;
};

disk_run the_disk_run;

bool write_through(void* run, const char* name, const uint8_t* bytes, uint32_t count) {
    disk_run* const r = static_cast<disk_run*>(run);
    return write_in_run(&r->directories, name, bytes, count, r->archive);
}

} // namespace

bool write_output_file(const char* name, const uint8_t* bytes, uint32_t count) {
    return write_output_file_sparing(name, bytes, count, nullptr);
}

bool write_output_file_sparing(const char* name, const uint8_t* bytes, uint32_t count,
                               const file_identity* archive) {
    entry_directories directories;
    const bool written = write_in_run(&directories, name, bytes, count, archive);
    end_directory_run(&directories);
    return written;
}

output_sink disk_sink(const file_identity* archive) {
    end_directory_run(&the_disk_run.directories);
    the_disk_run.archive = archive;
    return {write_through, &the_disk_run};
}
