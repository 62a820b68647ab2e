// SPDX-License-Identifier: MIT
#include "pack/archive_output.h"

namespace {

// Entries smaller than this reach the archive gathered in writes of about
// this size: a tree of small files would otherwise cost a write call each.
constexpr size_t WRITE_GATHER = size_t{1} << 20;

} // namespace

archive_output start_output(host_file file) {
    archive_output out{file, {}};
    out.gathered.reserve(WRITE_GATHER);
    return out;
}

bool flush(archive_output* out) {
    const bool written = write_all(out->file, out->gathered.data(), out->gathered.size());
    out->gathered.clear();
    return written;
}

bool append(archive_output* out, std::span<const uint8_t> bytes) {
    if (out->gathered.size() + bytes.size() > WRITE_GATHER && !flush(out)) return false;
    if (bytes.size() >= WRITE_GATHER) return write_all(out->file, bytes.data(), bytes.size());
    out->gathered.insert(out->gathered.end(), bytes.begin(), bytes.end());
    return true;
}
