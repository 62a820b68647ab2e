// unchunk-pack: packs a directory tree into an archive that unchunk extracts.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pack/pack_archive.h"

namespace {

constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "usage: unchunk-pack [--store] [--level 1-4] [--block-size N] [--seed N] ARCHIVE DIR\n";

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

} // namespace

int main(int argc, char** argv) {
    pack_options options;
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
            return EXIT_SUCCESS;
        } else if (arg == "--store") {
            options.store = true;
        } else if (arg == "--level") {
            if (i + 1 >= argc || !parse_number(argv[++i], MIN_LEVEL, MAX_LEVEL, value))
                return usage_error("--level takes a number from 1 to 4");
            options.encode.level = int(value);
        } else if (arg == "--block-size") {
            if (i + 1 >= argc || !parse_number(argv[++i], 1, 0xFFFFFFFFull, value))
                return usage_error("--block-size takes a number of bytes from 1 to 4294967295");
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

    const pack_report report = pack_archive(positional[0], positional[1], options);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "unchunk-pack: warning: %s\n", warning.c_str());
    if (!report.error.empty()) {
        std::fprintf(stderr, "unchunk-pack: %s\n", report.error.c_str());
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
