// SPDX-License-Identifier: MIT
#include "extract/unchunk_options.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Indexes into UNCHUNK_OPTIONS, in its order.
enum unchunk_option_index {
    // OPTION_COUNT, one past the last option, also serves in `collected` as the mark for "no such
    // option given yet".
    OPTION_LIST,
    OPTION_TEST,
    OPTION_OUTPUT_DIR,
    OPTION_TO_STDOUT,
    OPTION_KEEP_OLD_FILES,
    OPTION_EXCLUDE,
    OPTION_IGNORE_CASE,
    OPTION_JSON,
    OPTION_QUIET,
    OPTION_NAME_ENCODING,
    OPTION_HELP,
    OPTION_VERSION,
    OPTION_COUNT
};

// The short forms are the ones unzip gives the same meaning.
const option_record UNCHUNK_OPTIONS[] = {
    {.long_name = "list",
     .short_name = 'l',
     .help = "list the entries; write nothing, read no entry's data"},
    {.long_name = "test",
     .short_name = 't',
     .help = "decode each entry and check its CRC-32; write nothing"},
    {.long_name = "output-dir",
     .short_name = 'd',
     .value_name = "DIR",
     .help = "extract under DIR, made with its parents if missing"},
    {.long_name = "to-stdout",
     .short_name = 'p',
     .help = "write the entries' content to standard output, and nothing else there"},
    {.long_name = "keep-old-files",
     .short_name = 'k',
     .help = "never replace an existing file; such an entry is passed over"},
    {.long_name = "exclude",
     .short_name = 'x',
     .value_name = "PATTERN",
     .help = "leave out the entries PATTERN matches; may be repeated"},
    {.long_name = "ignore-case",
     .short_name = 'C',
     .help = "match PATTERN and -x regardless of case: of ASCII letters, and of any letter "
             "where the name is UTF-8 or decoded with -e"},
    {.long_name = "json",
     .help = "one JSON object per entry per line in place of the listing lines (on standard "
             "error with -p)"},
    {.long_name = "quiet",
     .short_name = 'q',
     .help = "no listing lines or JSON objects; messages still go to standard error"},
    {.long_name = "name-encoding",
     .short_name = 'e',
     .value_name = "ENC",
     .help = "decode the names from ENC (such as cp932) before splitting and writing them; "
             "'-e list' lists the encodings"},
    HELP_OPTION,
    VERSION_OPTION,
};
// Adding an option to the enum without its record, or the other way round, stops the build here;
// the order of the two is not checked.
static_assert(std::size(UNCHUNK_OPTIONS) == OPTION_COUNT);

// ARCHIVE is the one operand every run needs; any operands after it are PATTERNs
// (`more_operands`).
const char* const UNCHUNK_OPERANDS[] = {"ARCHIVE"};

// Words for the help only; nothing in this file returns these statuses.
const status_record UNCHUNK_STATUSES[] = {
    {"0", "every entry was done in full"},
    {"1", "an entry was passed over, or found bad by --test, or a PATTERN matched nothing"},
    {"2", "the archive is damaged; the run stopped where the damage is"},
    {"128+N", "signal N ended the run; the file being written was removed"},
    {"255", "the run never started: a wrong command line, or an archive that cannot be "
            "opened"},
};

// Both the parser and the help read this one table, so a record's index is the `index` that
// on_option receives.
const option_table UNCHUNK_OPTION_TABLE = {
    .program = "unchunk",
    .summary = "Extracts, lists or tests the entries of ARCHIVE, or those a PATTERN matches.",
    .options = UNCHUNK_OPTIONS,
    .operands = UNCHUNK_OPERANDS,
    .more_operands = "PATTERN",
    .closing = "With ARCHIVE as its only argument, unchunk lists every entry on standard "
               "output and writes it under the current directory, and prints nothing else, "
               "not even why an entry or the whole run failed: only the exit status tells. "
               "That argument is always the archive, even one named like an option. Give any "
               "option to hear why: 'unchunk -d . ARCHIVE' extracts under the current "
               "directory too, and names each failure on standard error.",
    .statuses = UNCHUNK_STATUSES,
};

// What the parser's callbacks fill.
struct collected {
    // Receives every result; after parsing, its options hold the two arrays below and own them
    // until release_unchunk_command_line.
    unchunk_command_line* out;
    // Each has one slot per argument, since an operand or an -x value uses at least one argument
    // of its own.
    const char** patterns; // room for every argument
    const char** excludes;
    // The options that pick a mode or only fit one, in the order given.
    unchunk_option_index mode_option = OPTION_COUNT;
    // -d always takes this slot and -k only an empty one, so a conflict message names output-dir
    // whenever -d was given.
    unchunk_option_index extract_only_option = OPTION_COUNT;
};

// Called once per option found, with its index in UNCHUNK_OPTIONS and, for an option with a value,
// that value (a pointer into argv); the last argument goes unused.
void on_option(void* context, size_t index, const char* value, uint64_t) {
    collected& c = *static_cast<collected*>(context);
    extract_options& o = c.out->options;
    // Only the first pair of different mode options is kept as the conflict, and repeating one
    // option is no conflict; the last option still sets the mode. For "-l -t -p", conflict is
    // {"list", "test"} and the mode is to_stdout.
    const auto pick_mode = [&c, &o, index](extract_mode mode) {
        if (c.mode_option != OPTION_COUNT && c.mode_option != unchunk_option_index(index) &&
            c.out->conflict[0] == nullptr) {
            c.out->conflict[0] = UNCHUNK_OPTIONS[c.mode_option].long_name;
            c.out->conflict[1] = UNCHUNK_OPTIONS[index].long_name;
        }
        c.mode_option = unchunk_option_index(index);
        o.mode = mode;
    };
    switch (unchunk_option_index(index)) {
    case OPTION_LIST:
        pick_mode(extract_mode::list);
        break;
    case OPTION_TEST:
        pick_mode(extract_mode::test);
        break;
    case OPTION_TO_STDOUT:
        pick_mode(extract_mode::to_stdout);
        break;
    case OPTION_OUTPUT_DIR:
        c.out->output_dir = value;
        c.extract_only_option = OPTION_OUTPUT_DIR;
        break;
    case OPTION_KEEP_OLD_FILES:
        o.keep_old = true;
        // -k yields to a -d given earlier; a -d given later replaces it (see the `collected`
        // field).
        if (c.extract_only_option == OPTION_COUNT) c.extract_only_option = OPTION_KEEP_OLD_FILES;
        break;
    case OPTION_EXCLUDE:
        // Within bounds because each -x value is an argument of its own, so the count stays below
        // argc.
        c.excludes[o.exclude_count++] = value;
        break;
    case OPTION_IGNORE_CASE:
        o.ignore_case = true;
        break;
    case OPTION_JSON:
        o.json = true;
        break;
    case OPTION_QUIET:
        o.quiet = true;
        break;
    case OPTION_NAME_ENCODING:
        c.out->encoding_spelling = value;
        break;
    case OPTION_HELP:
        c.out->help = true;
        break;
    case OPTION_VERSION:
        c.out->version = true;
        break;
    case OPTION_COUNT:
        break;
    }
}

// The first operand is the archive, whatever it looks like; each later one is a pattern, kept in
// the order given.
void on_operand(void* context, const char* text) {
    collected& c = *static_cast<collected*>(context);
    if (c.out->archive == nullptr)
        c.out->archive = text;
    else
        c.patterns[c.out->options.pattern_count++] = text;
}

} // namespace

const option_table& unchunk_option_table() {
    return UNCHUNK_OPTION_TABLE;
}

// Starts from a reset command line with messages on; the unchunk_command_line initialisers set
// every field not filled here.
bool parse_unchunk_command_line(int argc, char** argv, unchunk_command_line* out) {
    *out = unchunk_command_line{};
    out->options.report = true;
    // No list outgrows the arguments it comes from.
    const size_t room = argc > 0 ? size_t(argc) : 1;
    collected c{out, static_cast<const char**>(std::malloc(room * sizeof(char*))),
                static_cast<const char**>(std::malloc(room * sizeof(char*)))};
    // Stored before the null check, so that release_unchunk_command_line frees whichever
    // allocation did succeed.
    out->options.patterns = c.patterns;
    out->options.excludes = c.excludes;
    if (c.patterns == nullptr || c.excludes == nullptr) {
        out->out_of_memory = true;
        return false;
    }
    out->error = parse_options(UNCHUNK_OPTION_TABLE, argc, argv, {on_option, on_operand, &c});
    // Help and version win over any parse error or conflict.
    if (out->help || out->version) return true;
    // "-e list" asks for the list alone, archive or not.
    if (out->encoding_spelling != nullptr && std::strcmp(out->encoding_spelling, "list") == 0 &&
        (out->error.error == option_error::none ||
         out->error.error == option_error::missing_operands)) {
        out->list_encodings = true;
        return true;
    }
    // A conflict recorded by pick_mode fails here, before the extract-only check can overwrite it.
    if (out->error.error != option_error::none || out->conflict[0] != nullptr) return false;
    // -d and -k say where and how to write files, which only extraction does.
    if (c.extract_only_option != OPTION_COUNT && out->options.mode != extract_mode::extract) {
        out->conflict[0] = UNCHUNK_OPTIONS[c.extract_only_option].long_name;
        out->conflict[1] = UNCHUNK_OPTIONS[c.mode_option].long_name;
        return false;
    }
    if (out->encoding_spelling != nullptr) {
        // An unknown spelling leaves options.encoding null; the false return with no error or
        // conflict set tells the caller that this is why.
        out->options.encoding = find_name_encoding(out->encoding_spelling);
        if (out->options.encoding == nullptr) return false;
    }
    return true;
}

// The pointers are cleared after freeing, so a second call frees only null.
void release_unchunk_command_line(unchunk_command_line* command) {
    std::free(const_cast<const char**>(command->options.patterns));
    std::free(const_cast<const char**>(command->options.excludes));
    command->options.patterns = nullptr;
    command->options.excludes = nullptr;
}
