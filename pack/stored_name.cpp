// SPDX-License-Identifier: MIT
#include "pack/stored_name.h"

#include <vector>

#include "cli/name_text.h"
#include "host/host.h"

namespace {

pack_error encoding_error(pack_error_code code, const tree_file& file,
                          const name_encoding& encoding) {
    pack_error error = path_error(code, file.path);
    error.encoding = encoding.name;
    return error;
}

} // namespace

pack_error stored_name(const tree_file& file, const name_encoding* encoding, bool allow_5c_trail,
                       std::string* bytes) {
    if (encoding == nullptr) {
        *bytes = file.name;
        return {};
    }
    const std::string& name = file.name;
    // No code page of the set takes more bytes for a character than UTF-8
    // does, nor does the host's text take more units.
    std::vector<host_char> text(name.size() + 1);
    std::vector<uint8_t> encoded(name.size() + 1);
    size_t encoded_length = 0;
    const convert_result result =
        encode_name_from_utf8(name.data(), name.size(), *encoding, {text.data(), text.size()},
                              encoded.data(), encoded.size(), &encoded_length);
    if (result != convert_result::converted)
        return encoding_error(pack_error_code::name_not_in_encoding, file, *encoding);
    if (!allow_5c_trail && has_backslash_trail_byte(encoded.data(), encoded_length, *encoding))
        return encoding_error(pack_error_code::backslash_trail_byte, file, *encoding);
    bytes->assign(reinterpret_cast<const char*>(encoded.data()), encoded_length);
    return {};
}
