// SPDX-License-Identifier: MIT
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/console_text.h"
#include "cli/name_encoding.h"
#include "cli/terminal_text.h"
#include "common/archive_format.h"
#include "extract/disk/make_output_dir.h"
#include "extract/disk/write_output_file.h"
#include "extract/extract_archive.h"
#include "extract/unchunk_options.h"
#include "host/host.h"

namespace {

// A wrong argument count, a bad command line, or an archive that cannot be
// opened, sized or mapped.
constexpr int EXIT_CANNOT_START = -1;
// Enough listing lines per write that a long listing costs few system calls.
constexpr size_t LISTING_BUFFER_SIZE = 64 * 1024;
// Room for a usage message: the table's words and one argv element, cut.
constexpr size_t MESSAGE_SIZE = 1024;
// Room for the list of name encodings, a line each.
constexpr size_t NAME_ENCODING_LIST_SIZE = 4096;

void write_stream(void* context, const char* text, size_t length) {
    std::fwrite(text, 1, length, static_cast<std::FILE*>(context));
}

bool write_to_stdout(void*, const uint8_t* bytes, uint32_t count) {
    return std::fwrite(bytes, 1, count, stdout) == count;
}

// A message before or around the walk, one line; the newline is added. It
// echoes arguments, which may be any bytes (a path from a glob, an unknown
// option): a terminal gets them made harmless as it gets the names, a file
// or a pipe gets them as they are. `utf8_for_console`: the message is UTF-8
// text, which a console is handed as characters.
[[gnu::format(printf, 2, 3)]] void print_message(bool utf8_for_console, const char* format, ...) {
    // Room for two paths as long as a host allows and the words between them.
    char message[3 * 4096];
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(message, sizeof message - 1, format, arguments);
    va_end(arguments);
    if (written < 0) return;
    size_t length = size_t(written) < sizeof message - 1 ? size_t(written) : sizeof message - 2;
    if (is_terminal(standard_stream::error)) length = terminal_safe_text(message, length, message);
    message[length++] = '\n';
    write_shown_text(standard_stream::error, message, length, utf8_for_console);
}

int usage_error(const char* message) {
    print_message(false, "unchunk: %s", message);
    std::fputs("Try 'unchunk --help'.\n", stderr);
    return EXIT_CANNOT_START;
}

// The sole arguments that ask for help or the version rather than name an
// archive.
bool asks_for_help_or_version(const char* argument) {
    for (const char* word : {"-h", "--help", "-V", "--version"})
        if (std::strcmp(argument, word) == 0) return true;
    return false;
}

// Maps the archive, readies standard output and runs the walk; the
// one-argument form and the option forms alike.
int run(const char* path, const extract_options& options, const char* output_dir) {
    mapped_file archive;
    // The walk reads the whole image once, front to back: mapping it in one
    // go costs far less than a fault per page on the way. A listing reads
    // only the file tables, and brings in no page besides theirs.
    const map_paging paging =
        options.mode == extract_mode::list ? map_paging::on_demand : map_paging::populate;
    const map_result mapped = map_file(path, ARCHIVE_SIZE_LIMIT, paging, &archive);
    if (mapped != map_result::mapped) {
        if (options.report)
            print_message(false, "unchunk: %s: cannot open as an archive: %s", path,
                          map_refusal_text(mapped));
        return EXIT_CANNOT_START;
    }
    set_standard_output_binary();
    // The buffer is given, not only its size: the C library sizes a buffer
    // it allocates itself by the output's block size (4 KiB) whatever size
    // is asked for.
    static char listing_buffer[LISTING_BUFFER_SIZE];
    if (!is_terminal(standard_stream::output))
        std::setvbuf(stdout, listing_buffer, _IOFBF, sizeof listing_buffer);
    // An entry that names the archive itself is refused rather than written
    // over the image being read.
    file_identity identity;
    const bool identified = query_file_identity(archive.file, &identity);
    output_dir_failure failure;
    if (output_dir != nullptr && make_output_dir(output_dir, &failure) != output_dir_step::ready) {
        print_message(false, "unchunk: %s: cannot %s the directory %.*s: %s", output_dir,
                      failure.step == output_dir_step::make ? "make" : "enter",
                      static_cast<int>(failure.length), output_dir, failure.reason);
        unmap_file(&archive);
        return EXIT_CANNOT_START;
    }
    if (options.mode == extract_mode::to_stdout) enlarge_standard_output_pipe();
    disk_writer writer;
    writer.archive = identified ? &identity : nullptr;
    writer.keep_old = options.keep_old;
    // What only the option forms say: why an entry was passed over, and
    // which entries replaced earlier ones.
    writer.explain = options.report;
    writer.note_replaced = options.report;
    const output_sink sink = options.mode == extract_mode::to_stdout
                                 ? output_sink{nullptr, write_to_stdout, nullptr}
                                 : disk_sink(&writer);
    extract_status status = extract_mapped_archive(archive.view, sink, options);
    end_disk_writer(&writer);
    unmap_file(&archive);
    // A listing that did not reach its destination in full is no success.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && status == EXTRACT_COMPLETE)
        status = EXTRACT_INCOMPLETE;
    return status;
}

// `argument`, which points into one of the `argc` arguments of `argv` (a
// whole one, or the value after an option's name in it), in the same place
// of `text`, those arguments as UTF-8. Null when it is not in them, or an
// option's name before it is not ASCII and so not where it was.
const char* same_argument(const char* argument, int argc, char** argv, char** text) {
    for (int i = 0; i < argc; ++i) {
        const size_t length = std::strlen(argv[i]);
        if (argument < argv[i] || argument > argv[i] + length) continue;
        const size_t offset = size_t(argument - argv[i]);
        for (size_t k = 0; k < offset; ++k)
            if (static_cast<unsigned char>(argv[i][k]) >= 0x80 || text[i][k] != argv[i][k])
                return nullptr;
        return text[i] + offset;
    }
    return nullptr;
}

// A run that decodes the names. Decoded names are UTF-8 text, which the
// host's calls then take as text rather than as bytes in its own code page,
// so the archive's and the output directory's paths are taken as text too;
// and the patterns are matched against them, which in another code page's
// bytes would match nothing.
int run_decoding_names(int argc, char** argv, const unchunk_command_line& command) {
    char** const text = arguments_as_utf8(argc, argv);
    const char* const archive =
        text == nullptr ? nullptr : same_argument(command.archive, argc, argv, text);
    const char* const output_dir = text == nullptr || command.output_dir == nullptr
                                       ? nullptr
                                       : same_argument(command.output_dir, argc, argv, text);
    const size_t count = command.options.pattern_count + command.options.exclude_count;
    const char** const converted =
        text == nullptr ? nullptr
                        : static_cast<const char**>(std::calloc(count + 1, sizeof(char*)));
    bool good = converted != nullptr && archive != nullptr &&
                (output_dir != nullptr) == (command.output_dir != nullptr);
    extract_options options = command.options;
    for (size_t i = 0; good && i < count; ++i) {
        const char* const given = i < options.pattern_count
                                      ? options.patterns[i]
                                      : options.excludes[i - options.pattern_count];
        converted[i] = same_argument(given, argc, argv, text);
        good = converted[i] != nullptr;
    }
    int status;
    if (!good) {
        status = usage_error("the command line cannot be read as text");
    } else {
        options.patterns = converted;
        options.excludes = converted + options.pattern_count;
        set_path_text(path_text::utf8);
        status = run(archive, options, output_dir);
    }
    std::free(converted);
    free_arguments(text, argc);
    return status;
}

// Names an argument the system's code page lacks a character of, which the
// run without -e refuses rather than take its look-alike, another file's
// name.
int not_in_code_page(int argc, char** argv, int unheld) {
    char** const text = arguments_as_utf8(argc, argv);
    if (text == nullptr) return usage_error("the command line cannot be read as text");
    print_message(true, "unchunk: %.200s: %s", text[unheld], NOT_IN_CODE_PAGE);
    free_arguments(text, argc);
    return EXIT_CANNOT_START;
}

int run_options(int argc, char** argv, int unheld) {
    // Lines end in "\n" on every host, on both streams, as the listing's do.
    set_standard_output_binary();
    set_standard_error_binary();
    unchunk_command_line command;
    const bool good = parse_unchunk_command_line(argc, argv, &command);
    const option_table& table = unchunk_option_table();
    int status = EXIT_CANNOT_START;
    if (command.out_of_memory) {
        status = usage_error("out of memory");
    } else if (command.list_encodings) {
        char list[NAME_ENCODING_LIST_SIZE];
        format_name_encoding_list(list, sizeof list);
        std::fputs(list, stdout);
        status = 0;
    } else if (!good && command.error.error != option_error::none) {
        char message[MESSAGE_SIZE];
        format_option_error(table, command.error, message, sizeof message);
        status = usage_error(message);
    } else if (!good && command.encoding_spelling != nullptr &&
               command.options.encoding == nullptr && command.conflict[0] == nullptr) {
        char message[MESSAGE_SIZE];
        std::snprintf(message, sizeof message,
                      "%.200s: no such name encoding ('-e list' lists them)",
                      command.encoding_spelling);
        status = usage_error(message);
    } else if (!good) {
        char message[MESSAGE_SIZE];
        std::snprintf(message, sizeof message, "--%s cannot be used with --%s", command.conflict[0],
                      command.conflict[1]);
        status = usage_error(message);
    } else if (command.help) {
        render_help(table, {write_stream, stdout});
        status = 0;
    } else if (command.version) {
        std::puts("unchunk " UNCHUNK_VERSION);
        status = 0;
    } else if (command.options.encoding == nullptr && unheld >= 0) {
        status = not_in_code_page(argc, argv, unheld);
    } else if (command.options.encoding == nullptr) {
        status = run(command.archive, command.options, command.output_dir);
    } else {
        status = run_decoding_names(argc, argv, command);
    }
    release_unchunk_command_line(&command);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    int unheld = -1;
    argv = arguments_in_code_page(&argc, argv, &unheld);
    if (argv == nullptr) return usage_error("out of memory");
    if (argc == 1) {
        set_standard_error_binary();
        render_short_usage(unchunk_option_table(), {write_stream, stderr});
        return EXIT_CANNOT_START;
    }
    // One argument is the archive's path, whatever it looks like, and the run
    // is silent but for the listing, as it always was.
    if (argc == 2 && !asks_for_help_or_version(argv[1]))
        return unheld < 0 ? run(argv[1], extract_options{}, nullptr) : EXIT_CANNOT_START;
    return run_options(argc, argv, unheld);
}
