// SPDX-License-Identifier: MIT
#include "pack/stored_name.h"

#include <algorithm>
#include <vector>

#include "cli/name_text.h"
#include "common/archive_format.h"
#include "host/host.h"

namespace {

pack_error encoding_error(pack_error_code code, const tree_file& file,
                          const name_encoding& encoding) {
    pack_error error = path_error(code, file.path);
    error.encoding = encoding.name;
    return error;
}

// A file name that is no UTF-8 text (a POSIX name is any bytes) is named in
// the message as the extractor names an entry it cannot decode: its bytes
// past ASCII as U+FFFD, rather than read as characters it may never have
// held. Each component of the path is a name of its own, and the ones that
// are text, the command line's among them, show as they are.
pack_error not_in_encoding_error(const std::string& path, const name_encoding& encoding) {
    pack_error error = path_error(pack_error_code::name_not_in_encoding, path);
    error.encoding = encoding.name;
    std::string shown;
    const char* const path_end = path.data() + path.size();
    for (const char* component = path.data();;) {
        const char* const component_end = std::find(component, path_end, '/');
        const size_t length = size_t(component_end - component);
        if (is_utf8_text(component, length)) {
            shown.append(component, length);
        } else {
            const size_t at = shown.size();
            shown.resize(at + UNDECODABLE_TEXT_PER_BYTE * length);
            shown.resize(at + undecodable_name_text(component, length, shown.data() + at));
        }
        if (component_end == path_end) break;
        shown += '/';
        component = component_end + 1;
    }
    error.path = shown;
    return error;
}

// `name` in `encoding`, into `encoded`; false where the encoding cannot hold
// it.
bool encode(const std::string& name, const name_encoding& encoding, std::vector<uint8_t>& encoded) {
    // No code page of the set takes more bytes for a character than UTF-8
    // does, nor does the host's text take more units.
    std::vector<host_char> text(name.size() + 1);
    encoded.resize(name.size() + 1);
    size_t encoded_length = 0;
    const convert_result result =
        encode_name_from_utf8(name.data(), name.size(), encoding, {text.data(), text.size()},
                              encoded.data(), encoded.size(), &encoded_length);
    if (result != convert_result::converted) return false;
    encoded.resize(encoded_length);
    return true;
}

} // namespace

pack_error stored_name(const tree_file& file, const name_encoding* encoding, bool allow_5c_trail,
                       std::string* bytes) {
    if (encoding == nullptr) {
        *bytes = file.name;
        return {};
    }
    std::vector<uint8_t> encoded;
    if (!encode(file.name, *encoding, encoded)) return not_in_encoding_error(file.path, *encoding);
    if (!allow_5c_trail && has_backslash_trail_byte(encoded.data(), encoded.size(), *encoding))
        return encoding_error(pack_error_code::backslash_trail_byte, file, *encoding);
    bytes->assign(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    return {};
}

pack_error directory_name_error(const std::string& path, const std::string& name,
                                const name_encoding* encoding) {
    std::vector<uint8_t> encoded;
    const bool held = encoding == nullptr || encode(name, *encoding, encoded);
    const size_t length = encoding == nullptr || !held ? name.size() : encoded.size();
    if (length <= NAME_CHARS_MAX) return {};
    if (!held) return not_in_encoding_error(path, *encoding);
    return {pack_error_code::name_too_long, path, "", length};
}
