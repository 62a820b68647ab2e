// SPDX-License-Identifier: MIT
#include "extract/entry_name.h"

#include <cstring>

#include "cli/name_text.h"
#include "extract/name_components.h"
#include "extract/safe_name.h"
#include "host/host.h"

namespace {

// Decodes `name` from `encoding` into UTF-8 in `text` (terminated); false for
// a name the encoding does not define.
bool decode_entry_name(const name_encoding& encoding, const char* name, char* text) {
    host_char units[NAME_TEXT_BUFFER_SIZE];
    size_t length = 0;
    if (decode_name_to_utf8(reinterpret_cast<const uint8_t*>(name), std::strlen(name), encoding,
                            {units, NAME_TEXT_BUFFER_SIZE - 1}, text, NAME_TEXT_BUFFER_SIZE - 1,
                            &length) != convert_result::converted)
        return false;
    text[length] = '\0';
    return true;
}

} // namespace

void read_entry_name(const extract_options& options, const char* name, entry_name* out) {
    out->text = name;
    out->undecodable = false;
    out->safe = true;
    out->not_utf8 = false;
    if (options.encoding == nullptr) {
        out->not_utf8 =
            options.report && HOST_TEXT_IS_UTF8 && !is_utf8_text(name, std::strlen(name));
        out->safe = options.mode != extract_mode::extract || is_safe_name(name);
        return;
    }
    if (!decode_entry_name(*options.encoding, name, out->decoded)) {
        // Shown without a character it may not hold, in the listing, the
        // messages and --json alike; name_hex keeps its bytes.
        static_assert(NAME_TEXT_BUFFER_SIZE >= NAME_CHARS_MAX * UNDECODABLE_TEXT_PER_BYTE + 1);
        out->decoded[undecodable_name_text(name, std::strlen(name), out->decoded)] = '\0';
        out->text = out->decoded;
        out->undecodable = true;
        return;
    }
    out->text = out->decoded;
    name_components components;
    out->safe = split_name_text(
        out->decoded, std::strlen(out->decoded),
        HOST_SYSTEM == host_system::windows ? name_rules::windows : name_rules::posix, &components);
}
