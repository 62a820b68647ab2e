// SPDX-License-Identifier: MIT
#include "pack/archive_output.h"

namespace {

// Entries smaller than this reach the archive gathered in writes of about
// this size: a tree of small files would otherwise cost a write call each.
constexpr size_t WRITE_GATHER = size_t{1} << 20;

bool write_next(archive_output* out, std::span<const uint8_t> bytes) {
    const bool written = out->write_to ? out->write_to(out->offset, bytes)
                                       : write_all(out->file, bytes.data(), bytes.size());
    out->offset += bytes.size();
    return written;
}

} // namespace

archive_output start_output(host_file file) {
    archive_output out{file, {}, 0, {}};
    out.gathered.reserve(WRITE_GATHER);
    return out;
}

archive_output start_output(positional_write write) {
    archive_output out{{}, std::move(write), 0, {}};
    out.gathered.reserve(WRITE_GATHER);
    return out;
}

bool flush(archive_output* out) {
    const bool written = out->gathered.empty() || write_next(out, out->gathered);
    out->gathered.clear();
    return written;
}

bool append(archive_output* out, std::span<const uint8_t> bytes) {
    if (out->gathered.size() + bytes.size() > WRITE_GATHER && !flush(out)) return false;
    if (bytes.size() >= WRITE_GATHER) return write_next(out, bytes);
    out->gathered.insert(out->gathered.end(), bytes.begin(), bytes.end());
    return true;
}

bool write_over(archive_output* out, uint64_t offset, std::span<const uint8_t> bytes) {
    return out->write_to ? out->write_to(offset, bytes)
                         : write_at(out->file, offset, bytes.data(), bytes.size());
}
