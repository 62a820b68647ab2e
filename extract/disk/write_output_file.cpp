// SPDX-License-Identifier: MIT
#include "extract/disk/write_output_file.h"

#include <cstdio>
#include <cstring>

#include "extract/disk/write_failure.h"

namespace {

// The name a replacing file is written under, beside the file it replaces.
// A leading dot keeps it out of a plain listing while it is there.
constexpr char TEMPORARY_NAME[] = ".unchunk-XXXXXX";
static_assert(sizeof TEMPORARY_NAME > sizeof UNIQUE_NAME_PLACEHOLDER);

// The failure the host's last error tells of, in words when asked for; read
// before anything else is done, so that it is the failed step's own.
sink_result failure(disk_writer* w, const char* name, write_step step, char* reason, size_t size) {
    const sink_result result =
        last_error_is_out_of_space() ? sink_result::out_of_space : sink_result::failed;
    std::snprintf(w->host_error, sizeof w->host_error, "%s", last_error_text());
    if (w->explain && size > 0)
        explain_write_failure(name, step, w->host_error, w->archive, reason, size);
    return result;
}

// An entry passed over for what stands at its name, in `words`.
sink_result passed_over(sink_result result, const char* words, char* reason, size_t size) {
    if (size > 0) std::snprintf(reason, size, "%s", words);
    return result;
}

// The file in flight is whole and in place, or gone.
void land(disk_writer* w) {
    w->in_flight.active = false;
    remove_on_interrupt_at(w->in_flight.dir, "", 0, host_file{});
}

// Removes the file in flight, closed, whose content is not whole.
void abandon(disk_writer* w) {
    remove_file_at(w->in_flight.dir, w->in_flight.path, w->in_flight.leaf);
    land(w);
}

// Fills `file`, just made at `path` from `leaf` inside `dir`, with the
// content, and closes it. On any failure the file is removed: nothing cut
// stays. A signal meanwhile removes it too; a file filled stays in flight
// until the caller has it in place.
sink_result fill_file(disk_writer* w, const char* name, host_directory dir, const char* path,
                      size_t leaf, host_file file, const content_source& content, char* reason,
                      size_t size) {
    w->in_flight = {true, dir, path, leaf, file};
    remove_on_interrupt_at(dir, path, leaf, file);
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    sink_result result = sink_result::written;
    if (!content.get(content.context, &bytes, &count)) {
        result = sink_result::no_content;
        close_file(file);
    } else if (!w->write_bytes(file, bytes, count)) {
        result = failure(w, name, write_step::write, reason, size);
        close_file(file);
    } else if (!close_file(file)) {
        result = failure(w, name, write_step::write, reason, size);
    }
    if (result != sink_result::written) abandon(w);
    return result;
}

// Replaces the file that stands at `path`: the content goes to a new file
// beside it, renamed over it once whole.
sink_result replace_file_at(disk_writer* w, const char* name, host_directory dir, const char* path,
                            size_t leaf, const content_source& content, char* reason, size_t size) {
    char* const temporary = w->temporary;
    static_assert(sizeof w->temporary >= sizeof w->directories.path + sizeof TEMPORARY_NAME);
    std::memcpy(temporary, path, leaf);
    std::memcpy(temporary + leaf, TEMPORARY_NAME, sizeof TEMPORARY_NAME);
    host_file file;
    if (!create_unique_file_at(dir, temporary, leaf, &file))
        return failure(w, name, write_step::create, reason, size);
    const sink_result filled =
        fill_file(w, name, dir, temporary, leaf, file, content, reason, size);
    if (filled != sink_result::written) return filled;
    if (!rename_at(dir, temporary, leaf, path, leaf)) {
        const sink_result result = failure(w, name, write_step::replace, reason, size);
        abandon(w);
        return result;
    }
    return sink_result::written;
}

sink_result write_in_run(disk_writer* w, const char* name, const content_source& content,
                         char* reason, size_t size) {
    host_directory dir;
    size_t leaf = 0;
    if (!open_entry_directory(&w->directories, name, &dir, &leaf))
        return failure(w, name, write_step::create, reason, size);
    const char* const path = w->directories.path;
    host_file file;
    sink_result result;
    switch (create_new_file_at(dir, path, leaf, w->archive, &file)) {
    case create_result::created:
        result = fill_file(w, name, dir, path, leaf, file, content, reason, size);
        break;
    case create_result::exists:
        if (w->keep_old) return passed_over(sink_result::kept, "exists, kept", reason, size);
        result = replace_file_at(w, name, dir, path, leaf, content, reason, size);
        break;
    case create_result::directory:
        return passed_over(sink_result::failed, "a directory stands there", reason, size);
    case create_result::spare:
        return passed_over(sink_result::failed, "is the archive being read", reason, size);
    default:
        return failure(w, name, write_step::create, reason, size);
    }
    if (result != sink_result::written) return result;
    land(w);
    return w->note_replaced && note_written(&w->written, name) ? sink_result::replaced_earlier
                                                               : sink_result::written;
}

sink_result write_through(void* writer, const char* name, const content_source& content,
                          char* reason, size_t reason_size) {
    return write_output_file(static_cast<disk_writer*>(writer), name, content, reason, reason_size);
}

} // namespace

sink_result write_output_file(disk_writer* writer, const char* name, const content_source& content,
                              char* reason, size_t reason_size) {
    if (reason_size > 0) reason[0] = '\0';
    return write_in_run(writer, name, content, reason, reason_size);
}

void end_disk_writer(disk_writer* writer) {
    if (writer->in_flight.active) {
        close_file(writer->in_flight.file);
        abandon(writer);
    }
    end_directory_run(&writer->directories);
    release_written_names(&writer->written);
}

output_sink disk_sink(disk_writer* writer) {
    return output_sink{write_through, nullptr, writer};
}
