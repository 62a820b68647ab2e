// SPDX-License-Identifier: MIT
// decode_stream throughput, in bytes of output per second, on the content of
// packed corpora (every compressed entry, whole) and on synthetic inputs,
// beside memcpy of the same bytes as the ceiling. For each corpus also the
// walk of `unchunk -t` over the same in-memory image (test/NAME): every entry
// decoded and its CRC-32 checked, the stored ones too. Its time over decode's
// is what -t costs beyond decoding; its bytes per second count the compressed
// entries' output only, as decode's do, so the two speeds divide the same way.
//
//   decode_bench [--corpora DIR] [--archive PATH]... [--dump DIR] [benchmark flags]
//
// --corpora names a directory of archives made by unchunk-pack (tree.unchunk,
// big.unchunk: see bench/make_corpora.sh); each one found is benchmarked.
// --archive adds any other archive, named by its path: two packings of the
// same files, run with --benchmark_repetitions=N and
// --benchmark_enable_random_interleaving=true, show what a packer setting
// does to decoding speed, in one process under the same load.
// --dump writes the synthetic inputs there (NAME.bin), and the content of each
// corpus's compressed entries (NAME.decoded), for peers to run on the very
// bytes decode_stream produces: the stored entries, left out here, are mostly
// incompressible, and a peer would decode them at memcpy's pace.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/archive_reader.h"
#include "compress/encode_stream.h"
#include "decompress/decode_stream.h"
#include "extract/extract_archive.h"

namespace {

struct workload {
    std::string name;
    std::vector<uint8_t> image;
    std::vector<file_entry> entries;
    std::vector<file_entry> compressed;
    uint64_t output_bytes = 0;
    uint32_t largest = 0;
    bool archive = false; // a whole archive, which the walk can test; not a lone stream
};

void prepare(workload* w) {
    for (const file_entry& e : w->entries) {
        if (is_stored(e)) continue;
        w->compressed.push_back(e);
        w->output_bytes += e.unpacked_length;
        w->largest = std::max(w->largest, e.unpacked_length);
    }
}

// A synthetic input packed as one archive-like image of one entry.
workload synthetic(const std::string& name, const std::vector<uint8_t>& content) {
    workload w;
    w.name = name;
    const std::vector<uint8_t> stream = encode_stream(content, encode_options{});
    w.image = stream;
    w.entries.push_back(
        {0, 0, static_cast<uint32_t>(content.size()), static_cast<uint32_t>(stream.size()), 0});
    prepare(&w);
    return w;
}

std::vector<uint8_t> repetitive(size_t n) {
    // A short sentence over and over, a digit changing now and then.
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(line[i % line.size()]);
    for (size_t i = 0; i < n; i += 4093) out[i] = static_cast<uint8_t>('0' + i % 10);
    return out;
}

std::vector<uint8_t> incompressible(size_t n) {
    std::vector<uint8_t> out(n);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto& b : out) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        b = static_cast<uint8_t>(x >> 32);
    }
    return out;
}

// Loads a whole archive made by unchunk-pack and lists its entries; false,
// with the reason on stderr, if it cannot be read, its structure is damaged or
// an entry's data lies outside it.
bool load_archive(const std::string& path, workload* w) {
    // Read in one piece: byte by byte, loading big took longer than decoding it.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    w->image.resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(w->image.data()),
                 static_cast<std::streamsize>(w->image.size())))
        return false;
    if (w->image.size() >= ARCHIVE_SIZE_LIMIT) {
        std::fprintf(stderr, "%s: 4 GiB or more\n", path.c_str());
        return false;
    }
    archive_reader reader = start_reading(w->image.data(), static_cast<uint32_t>(w->image.size()));
    archive_entry entry;
    reader_step step;
    while ((step = next_file_entry(&reader, &entry)) == reader_step::entry) {
        if (!entry.data_in_archive) {
            std::fprintf(stderr, "%s: the data of '%s' runs past the archive's end\n", path.c_str(),
                         entry.name);
            return false;
        }
        w->entries.push_back(entry.header);
    }
    if (step == reader_step::damaged) {
        std::fprintf(stderr, "%s: at byte %u: %s\n", path.c_str(), reader.cursor,
                     archive_damage_text(reader.damage));
        return false;
    }
    return true;
}

// Loads the archive at `path` as the workload `name`, at the end of
// `workloads`; false if it cannot be loaded.
bool add_archive(std::vector<workload>& workloads, const std::string& name,
                 const std::string& path) {
    workload w;
    w.name = name;
    if (!load_archive(path, &w)) return false;
    w.archive = true;
    prepare(&w);
    workloads.push_back(std::move(w));
    return true;
}

void std_free(stream_state* p) {
    std::free(p);
}

using state_ptr = std::unique_ptr<stream_state, void (*)(stream_state*)>;

state_ptr make_stream_state() {
    return state_ptr(static_cast<stream_state*>(std::malloc(STREAM_STATE_SIZE)), std_free);
}

// Decodes one entry into `output`; true when all of it decoded.
inline bool decode_entry(stream_state* s, uint8_t* output, const uint8_t* image,
                         const file_entry& e) {
    const decode_result r =
        decode_stream(s, output, e.unpacked_length, image + e.data_offset, e.packed_length);
    return !r.damaged && r.count == e.unpacked_length;
}

// The content of w's compressed entries, in archive order, to `path`.
bool dump_decoded(const workload& w, const std::string& path) {
    const state_ptr s = make_stream_state();
    std::vector<uint8_t> output(size_t{w.largest} + 1);
    std::ofstream out(path, std::ios::binary);
    for (const file_entry& e : w.compressed) {
        if (!decode_entry(s.get(), output.data(), w.image.data(), e)) return false;
        out.write(reinterpret_cast<const char*>(output.data()), e.unpacked_length);
    }
    return static_cast<bool>(out);
}

void decode_all(benchmark::State& state, const workload* w) {
    const state_ptr s = make_stream_state();
    std::vector<uint8_t> output(size_t{w->largest} + 1);
    const uint8_t* image = w->image.data();
    for (auto _ : state) {
        for (const file_entry& e : w->compressed) {
            if (!decode_entry(s.get(), output.data(), image, e)) {
                state.SkipWithError("stream did not decode in full");
                return;
            }
            benchmark::DoNotOptimize(output.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->output_bytes));
    state.counters["entries"] = static_cast<double>(w->compressed.size());
}

// Standard error pointed at /dev/null while it lives: the walk prints its
// summary line there at every run, thousands of them in a benchmark.
struct silenced_stderr {
    int saved = -1;
    silenced_stderr() {
        std::fflush(stderr);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0) return;
        saved = dup(STDERR_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~silenced_stderr() {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

bool discard(void*, const uint8_t*, uint32_t) {
    return true;
}

// unchunk -tq's walk over the whole image.
void test_all(benchmark::State& state, const workload* w) {
    extract_options options;
    options.mode = extract_mode::test;
    options.quiet = true;
    const output_sink sink{nullptr, discard, nullptr};
    const uint32_t length = static_cast<uint32_t>(w->image.size());
    extract_status status = EXTRACT_COMPLETE;
    {
        const silenced_stderr silenced;
        for (auto _ : state) {
            status = extract_archive(w->image.data(), length, sink, options);
            if (status != EXTRACT_COMPLETE) break;
        }
    }
    if (status != EXTRACT_COMPLETE) {
        state.SkipWithError("an entry failed its test");
        return;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->output_bytes));
    state.counters["entries"] = static_cast<double>(w->entries.size());
}

// The same output sizes copied from a buffer of the same size: the ceiling.
void copy_all(benchmark::State& state, const workload* w) {
    std::vector<uint8_t> source(size_t{w->largest} + 1, 0x5A), output(size_t{w->largest} + 1);
    for (auto _ : state) {
        for (const file_entry& e : w->compressed) {
            std::memcpy(output.data(), source.data(), e.unpacked_length);
            benchmark::DoNotOptimize(output.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * w->output_bytes));
}

} // namespace

int main(int argc, char** argv) {
    std::string corpora, dump;
    std::vector<std::string> archives;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--corpora") == 0 && i + 1 < argc)
            corpora = argv[++i];
        else if (std::strcmp(argv[i], "--archive") == 0 && i + 1 < argc)
            archives.push_back(argv[++i]);
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    static std::vector<workload> workloads;
    for (const char* name : {"tree", "big"}) {
        if (corpora.empty()) break;
        if (!add_archive(workloads, name, corpora + "/" + name + ".unchunk")) continue;
        if (!dump.empty() && !dump_decoded(workloads.back(), dump + "/" + name + ".decoded")) {
            std::fprintf(stderr, "%s: cannot write its decoded content\n", name);
            return 1;
        }
    }
    for (const std::string& path : archives) {
        if (!add_archive(workloads, path, path)) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
    }
    const std::pair<const char*, std::vector<uint8_t>> inputs[] = {
        {"repetitive", repetitive(64 << 20)}, {"incompressible", incompressible(64 << 20)}};
    for (const auto& [name, content] : inputs) {
        workloads.push_back(synthetic(name, content));
        if (dump.empty()) continue;
        std::ofstream(dump + "/" + name + ".bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
    }
    for (const workload& w : workloads) {
        benchmark::RegisterBenchmark(("decode/" + w.name).c_str(), decode_all, &w)->UseRealTime();
        if (w.archive)
            benchmark::RegisterBenchmark(("test/" + w.name).c_str(), test_all, &w)->UseRealTime();
        benchmark::RegisterBenchmark(("memcpy/" + w.name).c_str(), copy_all, &w)->UseRealTime();
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
