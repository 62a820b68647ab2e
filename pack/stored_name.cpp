// SPDX-License-Identifier: MIT
#include "pack/stored_name.h"

#include <vector>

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
    // Through the host's text, as the host's converter takes it. No code page
    // of the set takes more bytes for a character than UTF-8 does.
    std::vector<host_char> text(name.size() + 1);
    size_t text_length = 0;
    const convert_result decoded =
        decode_name_text(reinterpret_cast<const uint8_t*>(name.data()), name.size(), UTF8_CODE_PAGE,
                         text.data(), text.size(), &text_length);
    std::vector<uint8_t> encoded(name.size() + 1);
    size_t encoded_length = 0;
    const convert_result result =
        decoded != convert_result::converted
            ? decoded
            : encode_name_text(text.data(), text_length,
                               {encoding->code_page, encoding->iconv_name}, encoded.data(),
                               encoded.size(), &encoded_length);
    if (result != convert_result::converted)
        return encoding_error(pack_error_code::name_not_in_encoding, file, *encoding);
    if (!allow_5c_trail && has_backslash_trail_byte(encoded.data(), encoded_length, *encoding))
        return encoding_error(pack_error_code::backslash_trail_byte, file, *encoding);
    bytes->assign(reinterpret_cast<const char*>(encoded.data()), encoded_length);
    return {};
}
