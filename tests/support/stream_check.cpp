// SPDX-License-Identifier: MIT
#include "tests/support/stream_check.h"

#include <cstring>

#include "common/block_format.h"

namespace {

// Literal-run lengths, looked up by the control word's low four bits when its lowest bit is 0;
// run() takes this many literal bytes and shifts the same number of bits out of the word.
constexpr uint32_t RUN_TABLE[16] = {4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};

// Little-endian value of the n bytes at p, for n up to 4: {0x34, 0x12} reads as 0x1234.
uint32_t le(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Checks one compressed block's payload and appends its decoded bytes to the output shared by all
// blocks; fault names the first rule broken.
struct block_check {
    std::span<const uint8_t> payload;
    size_t ip = 0;
    std::vector<uint8_t>& out;
    size_t begin;         // the block's first output byte
    size_t end;           // one past its last
    size_t history_begin; // the first byte its matches may reach
    stream_counts& counts;
    std::string fault;

    // Hands out the next n payload bytes and advances ip; the subtraction cannot wrap because ip
    // never passes the payload's size.
    bool take(size_t n, const uint8_t*& p) {
        if (payload.size() - ip < n) {
            fault = "payload ends inside an item";
            return false;
        }
        p = payload.data() + ip;
        ip += n;
        return true;
    }

    // Bit 31 is the word's end marker: once 31 items have been shifted out, control is exactly 1,
    // which is how run() knows to read the next word.
    bool control_word(uint32_t& control) {
        const uint8_t* p;
        if (!take(4, p)) return false;
        control = le(p, 4);
        if (!(control & 0x80000000u)) {
            fault = "control word without bit 31";
            return false;
        }
        return true;
    }

    // The first byte is taken and then handed back, so that the form's whole header, first byte
    // included, reads as one little-endian value. For example, h = 0x146 has low bits 2, which is
    // form 3: offset 0x146 >> 6 = 5 and length (0x51 & 15) + 3 = 4.
    bool match(uint32_t& items_in_word) {
        const uint8_t* p;
        if (!take(1, p)) return false;
        --ip;
        uint32_t form, size, offset, length;
        const uint32_t low = payload[ip];
        if ((low & 3) == 0)
            form = 1, size = 1;
        else if ((low & 3) == 1)
            form = 2, size = 2;
        else if ((low & 3) == 2)
            form = 3, size = 2;
        else if ((low & 0x7F) != 3)
            form = 4, size = 3;
        else
            form = 5, size = 4;
        if (!take(size, p)) return false;
        const uint32_t h = le(p, int(size));
        switch (form) {
        case 1:
            offset = h >> 2, length = 3;
            break;
        case 2:
            offset = h >> 2, length = 3;
            break;
        case 3:
            offset = h >> 6, length = ((h >> 2) & 15) + 3;
            break;
        case 4:
            offset = h >> 7, length = ((h >> 2) & 31) + 2;
            break;
        default:
            offset = h >> 15, length = ((h >> 7) & 255) + 3;
            break;
        }
        const size_t at = out.size();
        if (offset < 3) return fault = "offset below 3", false;
        if (at - history_begin < offset)
            return fault = "match reaches before its path's history", false;
        if (end - at < length) return fault = "match runs past the block's end", false;
        // A source before begin lies in an earlier block's output, reachable only through the
        // window's history.
        if (at - offset < begin) ++counts.far_matches;
        // The copy goes a byte at a time by index, so an offset below the length repeats bytes
        // just written, and the indexing survives out reallocating.
        for (uint32_t i = 0; i < length; ++i) out.push_back(out[at - offset + i]);
        ++counts.match_forms[form];
        ++items_in_word;
        return true;
    }

    bool run() {
        // Starting at 1 makes the first pass read a control word.
        uint32_t control = 1;
        uint32_t items_in_word = 0;
        for (;;) {
            if (control == 1) {
                if (!control_word(control)) return false;
                items_in_word = 0;
            }
            if (control & 1) {
                control >>= 1;
                if (!match(items_in_word)) return false;
                // A 31st item that ends the block leaves control at 1, so the next pass reads one
                // more control word before the tail check breaks out.
                if (items_in_word == 31 && out.size() == end) ++counts.final_match_words;
                continue;
            }
            // The literal tail starts only where the next item is a literal and fewer than 12
            // bytes remain; a match may still come with less than that left.
            if (end - out.size() < 12) break;
            const uint32_t n = RUN_TABLE[control & 15];
            const uint8_t* p;
            if (!take(n, p)) return false;
            out.insert(out.end(), p, p + n);
            ++counts.literal_runs[n];
            control >>= n;
            items_in_word += n;
        }
        ++counts.literal_tails[end - out.size()];
        while (out.size() < end) {
            const uint8_t* p;
            // In the tail each literal uses one control bit. A fresh word is checked only for bit
            // 31, and control keeps that bit alone, so 31 more literals pass before the next word.
            if (control == 1) {
                if (!take(4, p)) return false;
                if (!(le(p, 4) & 0x80000000u)) return fault = "control word without bit 31", false;
                control = 0x80000000u;
            }
            if (!take(1, p)) return false;
            out.push_back(*p);
            control >>= 1;
        }
        if (ip != payload.size()) return fault = "payload holds bytes after its last item", false;
        return true;
    }
};

} // namespace

checked_stream check_encoded_stream(std::span<const uint8_t> packed, stream_counts& counts) {
    checked_stream r;
    size_t cursor = 0;
    uint32_t fill = 0;
    while (cursor < packed.size()) {
        const size_t available = packed.size() - cursor;
        const uint8_t* block = packed.data() + cursor;
        // Bit 1 of the flags picks a 9-byte header with 32-bit stored and decoded sizes, against 3
        // bytes with one-byte sizes. block[0] is in bounds because cursor is below the size.
        const bool long_header = block[0] & 2;
        const size_t header = long_header ? 9 : 3;
        // On a fault, r holds the output decoded before the faulting block.
        if (available < header) return r.fault = "header past the stream's end", r;
        const uint32_t stored_size = long_header ? le(block + 1, 4) : block[1];
        const uint32_t decoded_size = long_header ? le(block + 5, 4) : block[2];
        // The stored size counts the header itself.
        if (stored_size < header || stored_size > available)
            return r.fault = "stored size outside the stream", r;
        (long_header ? counts.long_headers : counts.short_headers)++;
        if (block[0] & 0xFC) ++counts.junk_flag_blocks;
        if (decoded_size == 0) ++counts.empty_blocks;

        // fill is how much of the window the preceding window-path blocks have filled; the 64-bit
        // sum cannot wrap.
        const uint64_t fill_after = uint64_t{fill} + decoded_size;
        // A block takes the window path while the running fill stays within the window. An empty
        // block after a direct one has fill_after 0 and goes direct.
        const bool window_path = fill_after >= 1 && fill_after <= STREAM_WINDOW_SIZE;
        const size_t begin = r.output.size();
        const std::span<const uint8_t> payload(block + header, stored_size - header);
        if (block[0] & 1) {
            ++counts.compressed_blocks;
            // On the window path, matches may reach back over the fill; on the direct path
            // history_begin is 0, which allows the whole output so far.
            block_check check{
                payload, 0, r.output, begin, begin + decoded_size, window_path ? begin - fill : 0,
                counts,  {}};
            if (!check.run()) return r.fault = check.fault, r;
        } else {
            ++counts.stored_blocks;
            // Only the first decoded_size payload bytes are taken as content.
            if (payload.size() < decoded_size)
                return r.fault = "stored block shorter than its content", r;
            r.output.insert(r.output.end(), payload.begin(), payload.begin() + decoded_size);
        }
        if (window_path) {
            ++counts.window_blocks;
            if (fill_after == STREAM_WINDOW_SIZE) ++counts.window_edge_blocks;
            fill = uint32_t(fill_after);
        } else {
            ++counts.direct_blocks;
            // A direct block restarts the fill, so the next window-path block reaches nothing
            // before itself.
            fill = 0;
        }
        cursor += stored_size;
    }
    return r;
}
