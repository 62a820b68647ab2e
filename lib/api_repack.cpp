// SPDX-License-Identifier: MIT
// Repacking like an original: unchunk-pack --like's own run, its error put in
// a status and its whole message in the caller's buffer.
#include <new>

#include "host/host.h"
#include "lib/pack_status.h"
#include "pack/repack_archive.h"
#include "unchunk.h"

namespace {

constexpr int REPACK_FLAGS =
    UNCHUNK_REPACK_DROP_MISSING | UNCHUNK_REPACK_ADD_NEW | UNCHUNK_REPACK_RECOMPRESS;

// The message as unchunk-pack prints it, without its name: the error's line,
// then the names it concerns, one a line.
std::string whole_message(const pack_error& error) {
    std::string text = pack_error_message(error);
    for (const std::string& name : error.names) text += "\n  " + name;
    return text;
}

int repack(const char* original, const char* archive, const char* dir, const char* encoding,
           int level, int flags, char* message, size_t message_capacity) {
    pack_options options;
    options.threads = 1;
    if (level != 0) options.encode.level = level;
    if (encoding != nullptr) {
        options.encoding = find_name_encoding(encoding);
        if (options.encoding == nullptr) return UNCHUNK_E_ENCODING;
        // The names are encoded from text, so the tree is listed as text, as
        // unchunk-pack -e lists it.
        set_path_text(path_text::utf8);
    }
    repack_options repack;
    repack.drop_missing = (flags & UNCHUNK_REPACK_DROP_MISSING) != 0;
    repack.add_new = (flags & UNCHUNK_REPACK_ADD_NEW) != 0;
    repack.recompress = (flags & UNCHUNK_REPACK_RECOMPRESS) != 0;
    const repack_report report = repack_archive(original, archive, dir, options, repack);
    copy_message(whole_message(report.pack.error), message, message_capacity);
    return pack_status(report.pack.error);
}

} // namespace

int unchunk_repack(const char* original, const char* archive, const char* dir, const char* encoding,
                   int level, int flags, char* message, size_t message_capacity) {
    copy_message("", message, message_capacity);
    if (original == nullptr || archive == nullptr || dir == nullptr) return UNCHUNK_E_ARGUMENT;
    if ((flags & ~REPACK_FLAGS) != 0) return UNCHUNK_E_ARGUMENT;
    if (level != 0 && (level < MIN_LEVEL || level > MAX_LEVEL)) return UNCHUNK_E_ARGUMENT;
    try {
        return repack(original, archive, dir, encoding, level, flags, message, message_capacity);
    } catch (const std::bad_alloc&) {
        copy_message("", message, message_capacity);
        return UNCHUNK_E_MEMORY;
    }
}
