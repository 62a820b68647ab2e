// SPDX-License-Identifier: MIT
// CRC-32 throughput, in bytes of input per second, under each variant this
// host runs, over buffers that stay in the cache (4 KiB, about the size of a
// typical file, where setting up and finishing the folds weighs; 64 KiB) and
// one that streams from memory (16 MiB).
//
//   crc32_bench [benchmark flags]
//
// For medians: --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/crc32.h"

namespace {

const char* variant_text(crc32_variant variant) {
    switch (variant) {
    case crc32_variant::table:
        return "table";
    case crc32_variant::clmul:
        return "clmul";
    case crc32_variant::vpclmul512:
        return "vpclmul512";
    }
    return "unknown";
}

void crc32_over(benchmark::State& state, crc32_variant variant, size_t size) {
    std::vector<uint8_t> buffer(size);
    std::mt19937 rng(1);
    for (uint8_t& b : buffer) b = static_cast<uint8_t>(rng());
    for (auto _ : state) {
        uint32_t crc = crc32_update_with(variant, 0, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

} // namespace

int main(int argc, char** argv) {
    for (const crc32_variant variant : CRC32_VARIANTS) {
        if (!crc32_variant_runs(variant)) continue;
        for (const size_t size : {size_t{4} << 10, size_t{64} << 10, size_t{16} << 20}) {
            const std::string name = std::string("crc32/") + variant_text(variant) + "/" +
                                     std::to_string(size >> 10) + "KiB";
            benchmark::RegisterBenchmark(name.c_str(), crc32_over, variant, size);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
