// SPDX-License-Identifier: MIT
// unchunk-pack: packs a directory tree into an archive that unchunk extracts.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/console_text.h"
#include "cli/name_encoding.h"
#include "cli/option_strings.h"
#include "host/host.h"
#include "pack/pack_archive.h"
#include "pack/pack_options.h"
#include "pack/repack_archive.h"
#include "pack/terminal_message.h"

namespace {

constexpr int EXIT_USAGE = 2;
// How often the progress line is redrawn.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(250);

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
        // The host redraws the one line in place: escape sequences on a
        // terminal, the console's own calls on Windows, whose console may
        // print escape sequences as text.
        show_status_line(line.c_str());
        drawn = true;
    }
    void clear() {
        if (drawn) clear_status_line();
        drawn = false;
    }
};

} // namespace

int main(int argc, char** argv) {
    int unheld = -1;
    argv = arguments_in_code_page(&argc, argv, &unheld);
    if (argv == nullptr) {
        std::fprintf(stderr, "unchunk-pack: out of memory\n");
        return EXIT_FAILURE;
    }
    pack_command_line command = parse_pack_command_line(argc, argv);
    const option_table& table = pack_option_table();
    // Messages name files and echo arguments, any bytes at all: a terminal
    // gets them made harmless, a file or a pipe gets them as they are.
    const bool error_to_terminal = is_terminal(standard_stream::error);
    const auto shown = [error_to_terminal](const std::string& text) {
        return error_to_terminal ? terminal_safe_message(text) : text;
    };
    if (!command.error.empty()) {
        std::fprintf(stderr, "unchunk-pack: %s\n%s", shown(command.error).c_str(),
                     render_usage(table).c_str());
        return EXIT_USAGE;
    }
    if (command.help) {
        std::fputs(render_help(table).c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (command.version) {
        std::puts("unchunk-pack " UNCHUNK_VERSION);
        return EXIT_SUCCESS;
    }
    if (command.list_encodings) {
        std::string list(format_name_encoding_list(nullptr, 0) + 1, '\0');
        format_name_encoding_list(list.data(), list.size());
        std::fputs(list.c_str(), stdout);
        return EXIT_SUCCESS;
    }
    // The command line as text: read so with -e, and the only way to name
    // an argument the code page lacks a character of.
    const bool as_text = command.options.encoding != nullptr || unheld >= 0;
    char** const text = as_text ? arguments_as_utf8(argc, argv) : nullptr;
    if (as_text && text == nullptr) {
        std::fprintf(stderr, "unchunk-pack: the command line cannot be read as text\n");
        return EXIT_USAGE;
    }
    if (command.options.encoding != nullptr) {
        // The names are encoded from text, so the tree is listed as text,
        // whatever the system's code page holds; the two paths on the command
        // line are read as text too, to sit with the names. The options are
        // the same words either way.
        command = parse_pack_command_line(argc, text);
        set_path_text(path_text::utf8);
    } else if (unheld >= 0) {
        // Its bytes in the code page would be a look-alike's, another file's.
        const std::string line =
            "unchunk-pack: " + shown(text[unheld] + std::string(": ") + NOT_IN_CODE_PAGE) + "\n";
        write_shown_text(standard_stream::error, line.data(), line.size(), true);
        free_arguments(text, argc);
        return EXIT_USAGE;
    }
    free_arguments(text, argc);
    // Paths named as text (with -e) are UTF-8, which a console that reads
    // bytes in another code page is handed as characters.
    const bool paths_are_text = command.options.encoding != nullptr;
    const auto print_message = [paths_are_text](const std::string& line) {
        write_shown_text(standard_stream::error, line.data(), line.size(), paths_are_text);
    };
    progress_line progress;
    if (!command.quiet && error_to_terminal)
        command.options.on_progress = [&progress](const pack_progress& p) { progress.update(p); };
    if (!command.like.empty()) {
        const repack_report repacked = repack_archive(command.like, command.archive, command.dir,
                                                      command.options, command.repack);
        progress.clear();
        if (!command.quiet)
            for (const std::string& warning : repacked.pack.warnings)
                print_message("unchunk-pack: warning: " + shown(warning) + "\n");
        const pack_error& error = repacked.pack.error;
        if (error.code != pack_error_code::none) {
            std::string text = "unchunk-pack: " + shown(pack_error_message(error)) + "\n";
            for (const std::string& name : error.names) text += "  " + shown(name) + "\n";
            print_message(text);
            return error.code == pack_error_code::original_damaged ? EXIT_USAGE : EXIT_FAILURE;
        }
        if (command.verbose || command.repack.dry_run) {
            std::string text;
            for (const std::string& line : repacked.lines) text += shown(line) + "\n";
            text += "kept " + std::to_string(repacked.kept) + ", changed " +
                    std::to_string(repacked.changed) + ", added " + std::to_string(repacked.added) +
                    ", dropped " + std::to_string(repacked.dropped) + "\n";
            print_message(text);
        }
        return EXIT_SUCCESS;
    }
    const pack_report report = pack_archive(command.archive, command.dir, command.options);
    progress.clear();
    if (!command.quiet)
        for (const std::string& warning : report.warnings)
            print_message("unchunk-pack: warning: " + shown(warning) + "\n");
    if (report.error.code != pack_error_code::none) {
        const std::string line = "unchunk-pack: " + shown(pack_error_message(report.error)) + "\n";
        // A name the code page lacks a character of is named as text.
        if (report.error.code == pack_error_code::name_not_in_code_page)
            write_shown_text(standard_stream::error, line.data(), line.size(), true);
        else
            print_message(line);
        return EXIT_FAILURE;
    }
    if (command.verbose) {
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
