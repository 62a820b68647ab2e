// SPDX-License-Identifier: MIT
#include "pack/archive_assembly.h"

#include <cassert>

#include "pack/stored_name.h"

namespace {

bool write_failed(archive_assembly& a) {
    a.report.error = host_error(pack_error_code::cannot_write, a.archive_path);
    return false;
}

bool too_large(archive_assembly& a, const tree_file& file) {
    a.report.error = path_error(pack_error_code::archive_too_large, file.path);
    return false;
}

// An entry sharing the data of entry `shared`, whose content is the same.
bool add_copy(archive_assembly& a, const entry_work& work, const std::string& name, size_t shared) {
    const file_entry entry = a.layout.entries[shared];
    if (add_shared_entry(&a.layout, entry, name) != add_entry_result::added)
        return too_large(a, *work.file);
    a.report.shared_files += 1;
    a.report.shared_bytes += work.content.size;
    return true;
}

// An entry with data of its own: its stream, or its content when stored.
bool add_own_data(archive_assembly& a, const entry_work& work, const std::string& name) {
    const std::span<const uint8_t> data =
        work.packed.empty() ? work.content.bytes() : std::span<const uint8_t>(work.packed);
    file_entry entry;
    const add_entry_result added = add_entry(&a.layout, work.crc, uint32_t(work.content.size),
                                             uint32_t(data.size()), name, &entry);
    assert(added != add_entry_result::name_too_long); // add_to_archive refused it first
    if (added != add_entry_result::added) return too_large(a, *work.file);
    return append(&a.out, data) || write_failed(a);
}

} // namespace

bool start_archive(archive_assembly* a) {
    uint8_t header[CHUNK_HEADER_SIZE];
    data_chunk_header(a->layout, header);
    return append(&a->out, header) || write_failed(*a);
}

// The checks come in the order their errors are told, the first failing one
// winning: the name, the read, then, once dedupe and compression are done,
// the archive's size.
bool add_to_archive(archive_assembly* assembly, entry_work& work) {
    archive_assembly& a = *assembly;
    const tree_file& file = *work.file;
    if (work.replaced) {
        a.report.warnings.push_back(file.path + REPLACED_WARNING);
        return true;
    }
    std::string name;
    a.report.error = stored_name(file, a.options.encoding, a.options.allow_5c_trail, &name);
    if (a.report.error.code != pack_error_code::none) return false;
    if (!name_fits(name)) {
        a.report.error = {pack_error_code::name_too_long, file.path, "", name.size()};
        return false;
    }
    if (work.error.code != pack_error_code::none) {
        a.report.error = work.error;
        return false;
    }
    if (a.options.dedupe) {
        const int64_t shares = find_copy(a.written, work.key);
        if (shares >= 0) return add_copy(a, work, name, size_t(shares));
    }
    // Equal hashes with unequal content: the worker left it undone.
    if (!work.packing_done) pack_entry(&work, a.options);
    // Indexed once it is in: an entry refused for the archive's size must
    // not be found as a copy's data later.
    const size_t index = a.layout.entries.size();
    if (!add_own_data(a, work, name)) return false;
    if (a.options.dedupe) add_to_index(&a.written, work.key, index);
    return true;
}

bool finish_archive(archive_assembly* a) {
    if (!append(&a->out, file_table_chunk(a->layout)) || !flush(&a->out)) return write_failed(*a);
    uint8_t header[CHUNK_HEADER_SIZE];
    data_chunk_header(a->layout, header);
    if (!write_over(&a->out, 0, header)) return write_failed(*a);
    a->report.files = a->layout.entries.size();
    a->report.archive_bytes = archive_size(a->layout);
    return true;
}
