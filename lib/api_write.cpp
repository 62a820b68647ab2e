// SPDX-License-Identifier: MIT
// The writer: unchunk-pack's archive assembly fed the caller's entries one at
// a time, to a temporary file renamed into place as the packer's, or to the
// caller's function.
#include <algorithm>
#include <new>
#include <optional>

#include "host/host.h"
#include "lib/pack_status.h"
#include "pack/archive_assembly.h"
#include "pack/temp_file.h"
#include "unchunk.h"

struct unchunk_writer {
    pack_options options;
    std::string path; // the archive's; what write errors name
    temp_file temp;   // where the archive is written, for a writer opened on a path
    unchunk_write_fn write = nullptr;
    void* context = nullptr;
    pack_report report;
    std::optional<archive_assembly> assembly; // refers to the members above
    bool options_fixed = false;               // an entry has been added
    bool done = false;                        // finished, or failed for good
    int failure = UNCHUNK_OK;                 // why it failed for good
    std::string host_text;                    // the host's words for the last failure
};

namespace {

// What an entry's content read through the caller's function carries when
// the function stopped it.
constexpr char STOPPED_BY_READ[] = "stopped by the caller's read";

// The writer's status for the packer's error: the caller's functions
// stopping, the writing or the reading, is their stop.
int status_of(unchunk_writer& w, const pack_error& error) {
    w.host_text = error.host_text;
    if (error.code == pack_error_code::cannot_write && w.write != nullptr) return UNCHUNK_E_STOPPED;
    if (error.code == pack_error_code::cannot_read && error.host_text == STOPPED_BY_READ) {
        w.host_text.clear();
        return UNCHUNK_E_STOPPED;
    }
    return pack_status(error);
}

// A write failed, or memory ran out halfway through an entry: what is
// written is no archive, and the temporary file goes now.
int fail_for_good(unchunk_writer& w, int status) {
    w.done = true;
    w.failure = status;
    if (w.temp.open) discard(&w.temp);
    return status;
}

// The option's value, checked against the range unchunk-pack takes.
int apply_option(pack_options& o, int option, int64_t value) {
    switch (option) {
    case UNCHUNK_OPTION_LEVEL:
        if (value < MIN_LEVEL || value > MAX_LEVEL) return UNCHUNK_E_ARGUMENT;
        o.encode.level = int(value);
        return UNCHUNK_OK;
    case UNCHUNK_OPTION_MATCH_PRICE:
        if (value < -1 || value > int64_t{MAX_MATCH_EXTRA_BITS}) return UNCHUNK_E_ARGUMENT;
        o.encode.match_extra_bits = int32_t(value);
        return UNCHUNK_OK;
    case UNCHUNK_OPTION_BLOCK_SIZE:
        if (value < 1 || value > int64_t{UINT32_MAX}) return UNCHUNK_E_ARGUMENT;
        o.encode.block_size = uint32_t(value);
        return UNCHUNK_OK;
    case UNCHUNK_OPTION_STORE:
        o.store = value != 0;
        return UNCHUNK_OK;
    case UNCHUNK_OPTION_DEDUPE:
        o.dedupe = value != 0;
        return UNCHUNK_OK;
    case UNCHUNK_OPTION_ALLOW_5C_TRAIL:
        o.allow_5c_trail = value != 0;
        return UNCHUNK_OK;
    }
    return UNCHUNK_E_ARGUMENT;
}

// A writer whose assembly goes to `out`, its data chunk's header gathered.
int start_writer(unchunk_writer* w, archive_output out, unchunk_writer** writer) {
    w->options.threads = 1;
    archive_assembly& a = w->assembly.emplace(archive_assembly{
        w->options, w->path, std::move(out), archive_layout{}, dedupe_index{}, w->report});
    // Nothing reaches the output before the first megabyte: this only gathers.
    if (!start_archive(&a)) {
        const int status = fail_for_good(*w, status_of(*w, w->report.error));
        delete w;
        return status;
    }
    *writer = w;
    return UNCHUNK_OK;
}

// The checks a call that changes the writer makes first.
int usable(const unchunk_writer* w) {
    if (w == nullptr) return UNCHUNK_E_ARGUMENT;
    if (w->done) return w->failure != UNCHUNK_OK ? w->failure : UNCHUNK_E_ARGUMENT;
    return UNCHUNK_OK;
}

// The entry named `name` whose content `work` holds (or whose reading
// failed, as work.error says), added as the packer adds the tree's files:
// the name stored, then dedupe, then stored or compressed.
int add_work(unchunk_writer& w, const char* name, entry_work& work) {
    tree_file file{};
    file.path = name;
    file.name = name;
    std::replace(file.name.begin(), file.name.end(), '/', '\\');
    work.file = &file;
    if (w.options.dedupe && work.error.code == pack_error_code::none)
        work.key = key_of(work.content.bytes());
    w.options_fixed = true;
    // Memory that runs out from here on may leave an entry in the table
    // without its data.
    try {
        if (add_to_archive(&*w.assembly, work)) return UNCHUNK_OK;
    } catch (const std::bad_alloc&) {
        return fail_for_good(w, UNCHUNK_E_MEMORY);
    }
    const bool write_failed = w.report.error.code == pack_error_code::cannot_write;
    const int status = status_of(w, w.report.error);
    w.report.error = {};
    // A refused entry leaves the archive as it was; a write that failed
    // leaves no archive.
    return write_failed ? fail_for_good(w, status) : status;
}

} // namespace

int unchunk_writer_open_path(const char* path, unchunk_writer** writer) {
    if (path == nullptr || *path == '\0' || writer == nullptr) return UNCHUNK_E_ARGUMENT;
    *writer = nullptr;
    unchunk_writer* w = nullptr;
    try {
        set_path_text(path_text::utf8);
        w = new unchunk_writer;
        w->path = path;
        if (!make_temp_beside(w->path, &w->temp, &w->report.error, false)) {
            const int status = status_of(*w, w->report.error);
            delete w;
            return status;
        }
        return start_writer(w, start_output(w->temp.file), writer);
    } catch (const std::bad_alloc&) {
        if (w != nullptr && w->temp.open) discard(&w->temp);
        delete w;
        return UNCHUNK_E_MEMORY;
    }
}

int unchunk_writer_open_callback(unchunk_write_fn write, void* context, unchunk_writer** writer) {
    if (write == nullptr || writer == nullptr) return UNCHUNK_E_ARGUMENT;
    *writer = nullptr;
    unchunk_writer* w = nullptr;
    try {
        w = new unchunk_writer;
        w->write = write;
        w->context = context;
        const positional_write to_caller = [w](uint64_t offset, std::span<const uint8_t> bytes) {
            return w->write(w->context, offset, bytes.data(), bytes.size()) == 0;
        };
        return start_writer(w, start_output(to_caller), writer);
    } catch (const std::bad_alloc&) {
        delete w;
        return UNCHUNK_E_MEMORY;
    }
}

int unchunk_writer_set(unchunk_writer* writer, int option, int64_t value) {
    if (const int status = usable(writer); status != UNCHUNK_OK) return status;
    if (writer->options_fixed) return UNCHUNK_E_ARGUMENT;
    return apply_option(writer->options, option, value);
}

int unchunk_writer_set_name_encoding(unchunk_writer* writer, const char* encoding) {
    if (const int status = usable(writer); status != UNCHUNK_OK) return status;
    if (writer->options_fixed) return UNCHUNK_E_ARGUMENT;
    const name_encoding* found = nullptr;
    if (encoding != nullptr && (found = find_name_encoding(encoding)) == nullptr)
        return UNCHUNK_E_ENCODING;
    writer->options.encoding = found;
    return UNCHUNK_OK;
}

int unchunk_writer_add(unchunk_writer* writer, const char* name, const void* bytes, size_t size) {
    if (const int status = usable(writer); status != UNCHUNK_OK) return status;
    if (name == nullptr || (bytes == nullptr && size != 0)) return UNCHUNK_E_ARGUMENT;
    try {
        entry_work work;
        // Its name is judged first, as a file's is before its reading.
        if (uint64_t(size) >= ARCHIVE_SIZE_LIMIT) {
            work.error = path_error(pack_error_code::file_too_large, name);
        } else {
            work.content.borrowed = static_cast<const uint8_t*>(bytes);
            work.content.size = size;
        }
        return add_work(*writer, name, work);
    } catch (const std::bad_alloc&) {
        return UNCHUNK_E_MEMORY;
    }
}

int unchunk_writer_add_from(unchunk_writer* writer, const char* name, unchunk_read_fn read,
                            void* context) {
    if (const int status = usable(writer); status != UNCHUNK_OK) return status;
    if (name == nullptr || read == nullptr) return UNCHUNK_E_ARGUMENT;
    // The caller's size is not known: room for this much at first.
    constexpr uint64_t FIRST_ROOM = (uint64_t{1} << 16) - 1;
    try {
        entry_work work;
        bool overran = false;
        const read_some_fn from_caller = [&](uint8_t* buffer, size_t capacity, size_t* got) {
            const int64_t count = read(context, buffer, capacity);
            overran = count > int64_t(std::min<uint64_t>(capacity, INT64_MAX));
            if (count < 0 || overran) return false;
            *got = size_t(count);
            return true;
        };
        switch (read_whole(from_caller, FIRST_ROOM, &work.content)) {
        case read_whole_result::read:
            break;
        case read_whole_result::failed:
            if (overran) return UNCHUNK_E_ARGUMENT;
            work.error = path_error(pack_error_code::cannot_read, name);
            work.error.host_text = STOPPED_BY_READ;
            break;
        case read_whole_result::too_large:
            work.error = path_error(pack_error_code::file_too_large, name);
            break;
        }
        return add_work(*writer, name, work);
    } catch (const std::bad_alloc&) {
        return UNCHUNK_E_MEMORY;
    }
}

int unchunk_writer_finish(unchunk_writer* writer) {
    if (const int status = usable(writer); status != UNCHUNK_OK) return status;
    unchunk_writer& w = *writer;
    try {
        if (!finish_archive(&*w.assembly)) return fail_for_good(w, status_of(w, w.report.error));
        if (w.temp.open && !commit(&w.temp, w.path, &w.report.error, &w.report.warnings))
            return fail_for_good(w, status_of(w, w.report.error));
    } catch (const std::bad_alloc&) {
        return fail_for_good(w, UNCHUNK_E_MEMORY);
    }
    w.done = true;
    return UNCHUNK_OK;
}

void unchunk_writer_free(unchunk_writer* writer) {
    if (writer == nullptr) return;
    if (writer->temp.open) discard(&writer->temp);
    delete writer;
}

const char* unchunk_writer_host_error(const unchunk_writer* writer) {
    return writer == nullptr ? "" : writer->host_text.c_str();
}
