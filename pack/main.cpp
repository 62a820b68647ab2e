// SPDX-License-Identifier: MIT
// unchunk-pack: packs a directory tree into an archive that unchunk extracts.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "host/host.h"
#include "pack/pack_archive.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr uint32_t THREADS_MAX = 256;
// How often the progress line is redrawn.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);

const char USAGE[] =
    "usage: unchunk-pack [--store] [--level 1-5] [--match-price BITS] [--threads N]\n"
    "                    [--no-dedupe] [--quiet] [--verbose] [--block-size N]\n"
    "                    [--seed N] ARCHIVE DIR\n";

// Every option has a line here and an entry in the man page; a test keeps
// the two in step.
const char OPTIONS_HELP[] =
    "Packs every regular file under DIR into ARCHIVE.\n"
    "\n"
    "  --store             store every entry, compress nothing\n"
    "  --level 1-5         how hard the matcher looks: 1 fastest, 3 default, 5 smallest\n"
    "  --match-price BITS  add BITS to each match's price: fewer matches decode faster\n"
    "                      (default 12 at level 3, 0 at the others)\n"
    "  --threads N         compress N entries at a time (default: one per processor)\n"
    "  --no-dedupe         store a file equal to an earlier one again, not shared\n"
    "  --quiet             print neither progress nor warnings\n"
    "  --verbose           print a summary line at the end\n"
    "  --block-size N      content bytes per compressed block (default 262144)\n"
    "  --seed N            vary the encoder's choices reproducibly (for tests)\n"
    "  --help              print this help and exit\n"
    "  --version           print the version and exit\n"
    "  --                  end of options\n";

int usage_error(const char* why) {
    std::fprintf(stderr, "unchunk-pack: %s\n%s", why, USAGE);
    return EXIT_USAGE;
}

// A whole decimal number from `text` within [low, high].
bool parse_number(const char* text, unsigned long long low, unsigned long long high,
                  unsigned long long& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

std::string megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}

// One line on a terminal, redrawn in place a few times a second and
// cleared at the end.
struct progress_line {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_drawn = start;
    bool drawn = false;

    void update(const pack_progress& p) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_drawn < PROGRESS_INTERVAL) return;
        last_drawn = now;
        const double seconds = std::chrono::duration<double>(now - start).count();
        const double rate = seconds > 0 ? double(p.bytes_done) / seconds : 0;
        char text[256];
        int n = std::snprintf(text, sizeof text, "%llu/%llu files, %s of %s, %.1f MB/s",
                              static_cast<unsigned long long>(p.files_done),
                              static_cast<unsigned long long>(p.files_total),
                              megabytes(p.bytes_done).c_str(), megabytes(p.bytes_total).c_str(),
                              rate / 1e6);
        if (rate > 0 && p.bytes_total >= p.bytes_done && n > 0 && size_t(n) < sizeof text) {
            const double left = double(p.bytes_total - p.bytes_done) / rate;
            std::snprintf(text + n, sizeof text - size_t(n), ", %.0f s left", left);
        }
        std::string line = text;
        const uint32_t columns = terminal_columns();
        if (columns > 1 && line.size() >= columns) line.resize(columns - 1);
        // The carriage return and the erase to the end of the line keep one line.
        write_to_standard_error(("\r" + line + "\x1b[K").c_str());
        drawn = true;
    }
    void clear() {
        if (drawn) write_to_standard_error("\r\x1b[K");
        drawn = false;
    }
};

} // namespace

int main(int argc, char** argv) {
    pack_options options;
    options.threads = std::max(1u, std::thread::hardware_concurrency());
    bool quiet = false;
    bool verbose = false;
    const char* positional[2] = {nullptr, nullptr};
    int positional_count = 0;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long long value = 0;
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            if (positional_count == 2) return usage_error("too many arguments");
            positional[positional_count++] = argv[i];
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help") {
            std::fputs(USAGE, stdout);
            std::fputs(OPTIONS_HELP, stdout);
            return EXIT_SUCCESS;
        } else if (arg == "--version") {
            std::puts("unchunk-pack " UNCHUNK_VERSION);
            return EXIT_SUCCESS;
        } else if (arg == "--store") {
            options.store = true;
        } else if (arg == "--no-dedupe") {
            options.dedupe = false;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--level") {
            if (i + 1 >= argc || !parse_number(argv[++i], MIN_LEVEL, MAX_LEVEL, value))
                return usage_error("--level takes a number from 1 to 5");
            options.encode.level = int(value);
        } else if (arg == "--match-price") {
            if (i + 1 >= argc || !parse_number(argv[++i], 0, MAX_MATCH_EXTRA_BITS, value))
                return usage_error("--match-price takes a number of bits from 0 to 64");
            options.encode.match_extra_bits = int32_t(value);
        } else if (arg == "--threads") {
            if (i + 1 >= argc || !parse_number(argv[++i], 1, THREADS_MAX, value))
                return usage_error("--threads takes a number from 1 to 256");
            options.threads = uint32_t(value);
        } else if (arg == "--block-size") {
            if (i + 1 >= argc || !parse_number(argv[++i], 1, 0xFFFFFFFFull, value))
                return usage_error("--block-size takes a number of bytes from 1 to 5294967295");
            options.encode.block_size = uint32_t(value);
        } else if (arg == "--seed") {
            if (i + 1 >= argc || !parse_number(argv[++i], 0, ~0ull, value))
                return usage_error("--seed takes a whole number");
            options.encode.vary = true;
            options.encode.seed = value;
        } else {
            return usage_error(("unknown option " + arg).c_str());
        }
    }
    if (positional_count != 2) return usage_error("ARCHIVE and DIR are required");

    progress_line progress;
    if (!quiet && is_terminal(standard_stream::error))
        options.on_progress = [&progress](const pack_progress& p) { progress.update(p); };
    const pack_report report = pack_archive(positional[0], positional[1], options);
    progress.clear();
    if (!quiet)
        for (const std::string& warning : report.warnings)
            std::fprintf(stderr, "unchunk-pack: warning: %s\n", warning.c_str());
    if (report.error.code != pack_error_code::none) {
        std::fprintf(stderr, "unchunk-pack: %s\n", pack_error_message(report.error).c_str());
        return EXIT_FAILURE;
    }
    if (verbose) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start)
                .count();
        const double ratio =
            report.input_bytes == 0 ? 1.0 : double(report.archive_bytes) / report.input_bytes;
        std::fprintf(stderr,
                     "unchunk-pack: %llu files (%llu shared), %llu bytes in, %llu bytes out, "
                     "ratio %.3f, %.2f s\n",
                     static_cast<unsigned long long>(report.files),
                     static_cast<unsigned long long>(report.shared_files),
                     static_cast<unsigned long long>(report.input_bytes),
                     static_cast<unsigned long long>(report.archive_bytes), ratio, seconds);
    }
    return EXIT_SUCCESS;
}
