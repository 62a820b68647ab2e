// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets into OUT_DIR/<corpus>/:
//   stream      output capacity (4 bytes) + a compressed stream: fuzz_decode_stream
//   archive     whole archives: fuzz_walk and fuzz_walk_disk
//   round_trip  encoder options (16 bytes) + content: fuzz_round_trip
//   glob        a pattern, a 0 byte, a name: fuzz_glob
//   name        names of any bytes: fuzz_json_string
// Archives come from the packer run over small trees and from byte writers
// that set every field by hand, well-formed or not, so the fuzzers start from
// every shape the tests know. Built at run time rather than checked in, so the
// seeds follow the format's code.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/block_format.h"
#include "compress/encode_stream.h"
#include "pack/pack_archive.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/block_bytes.h"

namespace fs = std::filesystem;

namespace {

fs::path out_dir;
int seeds_written;

void write_seed(const std::string& corpus, const std::string& name, const bytes& content) {
    const fs::path dir = out_dir / corpus;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    if (!out) {
        std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
    ++seeds_written;
}

// A reproducible byte source for content that does not compress.
bytes noise(size_t n, uint32_t seed) {
    bytes out(n);
    uint32_t x = seed | 1;
    for (uint8_t& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return out;
}

// Lines that repeat with small changes: compresses, with matches of every form.
bytes prose(size_t n) {
    bytes out;
    for (uint32_t line = 0; out.size() < n; ++line) {
        const std::string s = "line " + std::to_string(line * 7 % 1000) + ": the quick brown fox " +
                              std::string(line % 13, '=') + " jumps\n";
        out.insert(out.end(), s.begin(), s.end());
    }
    out.resize(n);
    return out;
}

struct sample {
    std::string name;
    bytes content;
};

std::vector<sample> samples() {
    return {
        {"empty", {}},
        {"one", text("x")},
        {"hello", text("hello, world\n")},
        {"abc", text("abcabcabcabcabcabcWXYZ")},
        {"zeros", bytes(1000, 0)},
        {"noise", noise(2000, 7)},
        {"prose", prose(6000)},
        {"window", prose(STREAM_WINDOW_SIZE)},
        {"window_plus_one", prose(STREAM_WINDOW_SIZE + 1)},
        {"two_windows", prose(2 * STREAM_WINDOW_SIZE + 100)},
    };
}

bytes u32_bytes(uint32_t v) {
    bytes out;
    put_u32(out, v);
    return out;
}

encode_options make_options(int level, uint32_t block_size, bool vary, uint64_t seed) {
    encode_options o;
    o.level = level;
    o.block_size = block_size;
    o.vary = vary;
    o.seed = seed;
    return o;
}

void stream_seeds() {
    const std::vector<encode_options> variants = {
        make_options(DEFAULT_LEVEL, DEFAULT_BLOCK_SIZE, false, 0),
        make_options(1, 1000, false, 0),
        make_options(4, STREAM_WINDOW_SIZE, false, 0),
        make_options(2, 40000, true, 1),
        make_options(3, 300, true, 2),
    };
    for (const sample& s : samples()) {
        for (size_t v = 0; v < variants.size(); ++v) {
            const bytes stream = encode_stream(s.content, variants[v]);
            // Keep the seeds small enough for the fuzzer's length limit.
            if (stream.size() > 60000) continue;
            const uint32_t exact = static_cast<uint32_t>(s.content.size());
            write_seed("stream", s.name + "_" + std::to_string(v), cat({u32_bytes(exact), stream}));
            if (v == 0 && exact > 0)
                write_seed("stream", s.name + "_short_output", cat({u32_bytes(exact - 1), stream}));
        }
    }
    // Hand-made streams: the header shapes and the traps.
    const bytes stored_short = {0x00, 10, 7, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0, 0, 0};
    write_seed("stream", "two_stored_short", cat({u32_bytes(14), stored_short, stored_short}));
    write_seed("stream", "stored_long", cat({u32_bytes(5), stored_block(text("vwxyz"))}));
    write_seed("stream", "ignored_flag_bits", cat({u32_bytes(3), {0xFC, 6, 3, 'p', 'q', 'r'}}));
    write_seed("stream", "stored_size_zero", cat({u32_bytes(100), {0x00, 0, 5, 1, 2, 3, 4, 5}}));
    write_seed("stream", "stored_size_inside_header",
               cat({u32_bytes(100), {0x00, 2, 1, 'a', 0x00, 4, 1, 'b'}}));
    write_seed("stream", "zero_sized_blocks",
               cat({u32_bytes(8), {0x00, 3, 0, 0x01, 7, 0, 0, 0, 0, 0x80}}));
    const bytes huge_declared = long_block(
        BLOCK_FLAG_COMPRESSED, {0x00, 0x00, 0x00, 0x80, 'a', 'b', 'c', 'd'}, 0xFFFFFFFFu);
    write_seed("stream", "huge_declared_size", cat({u32_bytes(1000), huge_declared}));
    write_seed("stream", "empty_stream", u32_bytes(100));
}

struct tree_file {
    std::string path; // relative, with '/'
    bytes content;
};

bytes read_whole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Packs a small tree with the packer under several option sets.
void packed_archive_seeds(const fs::path& scratch) {
    const std::vector<tree_file> files = {
        {"hello.txt", text("hello, world\n")},
        {"empty", {}},
        {"a/b/c.txt", prose(3000)},
        {"a/b/d.bin", noise(700, 3)},
        {"a/zeros", bytes(5000, 0)},
        {"deep/er/and/deeper/leaf", text("leaf")},
    };
    const fs::path tree = scratch / "tree";
    for (const tree_file& f : files) {
        fs::create_directories((tree / f.path).parent_path());
        std::ofstream out(tree / f.path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.content.data()),
                  std::streamsize(f.content.size()));
    }
    struct variant {
        std::string name;
        pack_options options;
    };
    const auto packing = [](bool store, const encode_options& encode) {
        pack_options options;
        options.store = store;
        options.encode = encode;
        return options;
    };
    std::vector<variant> variants;
    variants.push_back({"default", {}});
    variants.push_back({"store", packing(true, {})});
    variants.push_back({"level1_blocks", packing(false, make_options(1, 512, false, 0))});
    variants.push_back({"level4", packing(false, make_options(4, DEFAULT_BLOCK_SIZE, false, 0))});
    for (uint64_t seed = 1; seed <= 3; ++seed)
        variants.push_back({"seed" + std::to_string(seed),
                            packing(false, make_options(3, 1000 * seed, true, seed))});
    for (const variant& v : variants) {
        const fs::path archive = scratch / (v.name + ".unchunk");
        const pack_report report = pack_archive(archive.string(), tree.string(), v.options);
        if (report.error.code != pack_error_code::none) {
            std::fprintf(stderr, "fuzz_make_seeds: packer: %s\n",
                         pack_error_message(report.error).c_str());
            std::exit(1);
        }
        write_seed("archive", "packed_" + v.name, read_whole(archive));
    }
}

// Archives set field by field: the shapes the extractor's tests state a
// result for.
void hand_made_archive_seeds() {
    for (const archive_shape& shape : archive_shapes())
        write_seed("archive", shape.name, shape.archive);
}

void round_trip_seeds() {
    for (const sample& s : samples()) {
        if (s.content.size() > 8000) continue; // the content length field grows the small ones
        // Options: level 1 to 4 in the low bits, 4 varies, 8 grows the content.
        for (uint8_t flags : {0, 3, 4, 5, 12, 13}) {
            bytes seed;
            put_u32(seed, 17 + flags);
            put_u32(seed, 0);
            seed.push_back(flags);
            put_u32(seed, flags == 5 || flags == 13 ? 700 : 0);
            const uint32_t wanted = flags == 12   ? STREAM_WINDOW_SIZE + 1
                                    : flags == 13 ? 2 * STREAM_WINDOW_SIZE + 50
                                                  : 0;
            for (int i = 0; i < 3; ++i) seed.push_back(static_cast<uint8_t>(wanted >> (8 * i)));
            write_seed("round_trip", s.name + "_" + std::to_string(flags), cat({seed, s.content}));
        }
    }
}

} // namespace

// Patterns of each kind of item against names they match and miss, and
// names in and out of UTF-8.
void glob_and_name_seeds() {
    const std::pair<std::string, std::string> globs[] = {
        {"*.txt", "docs\\a.txt"},
        {"docs/?.c", "docs\\x.c"},
        {"[!a-c]*[0-9]", "d7"},
        {"[]a-]x", "-x"},
        {"a*b*c*d", "abxbcxd"},
        {"[\\]*", "/"},
        {"[z", "[z"},
        {"*[^/]", "dir\\"},
        {"**?*", "ab"},
    };
    int i = 0;
    for (const auto& [pattern, name] : globs)
        write_seed("glob", "glob_" + std::to_string(i++), text(pattern + '\0' + name));
    const std::string names[] = {
        "plain.txt",
        "caf\xc3\xa9",
        "\xc2\x85\x1b[2J\x7f",
        "\xe2\x82",
        "\xed\xa0\x80\xf0\x9f\x98\x80",
        "\xc0\xaf\xf4\x90\x80\x80",
        "quote\"back\\slash",
        "\xff\xfe\xe9",
    };
    i = 0;
    for (const std::string& name : names)
        write_seed("name", "name_" + std::to_string(i++), text(name));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUT_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    const fs::path scratch = out_dir / "scratch";
    fs::remove_all(out_dir);
    fs::create_directories(scratch);
    stream_seeds();
    packed_archive_seeds(scratch);
    hand_made_archive_seeds();
    round_trip_seeds();
    glob_and_name_seeds();
    fs::remove_all(scratch);
    std::printf("fuzz_make_seeds: %d seeds in %s\n", seeds_written, out_dir.c_str());
    return 0;
}
