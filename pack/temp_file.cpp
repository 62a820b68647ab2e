// SPDX-License-Identifier: MIT
#include "pack/temp_file.h"

bool make_temp_beside(const std::string& archive_path, temp_file* temp, pack_error* error,
                      bool on_interrupt) {
    temp->path = archive_path + ".tmp-" + UNIQUE_NAME_PLACEHOLDER;
    if (!create_unique_file(temp->path.data(), &temp->file)) {
        *error = host_error(pack_error_code::cannot_create, archive_path);
        return false;
    }
    temp->open = true;
    // Taken now, before any data is written, so that an archive only its
    // owner may read is not readable by others while it is being replaced.
    // Where there is no archive yet, the file keeps a new file's permissions.
    copy_owner_and_mode(archive_path.c_str(), temp->file);
    temp->removed_on_interrupt = on_interrupt;
    if (on_interrupt) remove_on_interrupt(temp->path.c_str(), temp->file);
    return true;
}

void discard(temp_file* temp) {
    if (temp->open) close_file(temp->file);
    temp->open = false;
    remove_file(temp->path.c_str());
    if (temp->removed_on_interrupt) remove_on_interrupt("", {});
    temp->removed_on_interrupt = false;
}

bool commit(temp_file* temp, const std::string& archive_path, pack_error* error,
            std::vector<std::string>* warnings) {
    // The data reaches the disk before the name does: after a crash the
    // archive is the old one or the whole new one.
    if (!sync_file(temp->file)) {
        *error = host_error(pack_error_code::cannot_write, archive_path);
        discard(temp);
        return false;
    }
    temp->open = false;
    if (!close_file(temp->file)) {
        *error = host_error(pack_error_code::cannot_write, archive_path);
        discard(temp);
        return false;
    }
    if (!replace_file(temp->path.c_str(), archive_path.c_str())) {
        *error = host_error(pack_error_code::cannot_rename, archive_path);
        discard(temp);
        return false;
    }
    if (!sync_directory_of(archive_path.c_str()))
        warnings->push_back(
            archive_path +
            ": renamed into place, but its directory could not be synced: " + last_error_text());
    if (temp->removed_on_interrupt) remove_on_interrupt("", {});
    temp->removed_on_interrupt = false;
    return true;
}
