// SPDX-License-Identifier: MIT
#include "pack/pack_options.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

// Upper bound of --threads, given as the record's `high`; the default set in
// parse_pack_command_line comes from the processor count and is not checked against it.
constexpr uint32_t THREADS_MAX = 256;

// Indexes into PACK_OPTIONS, in its order.
enum pack_option_index {
    // The switch in parse_pack_command_line dispatches on these values. The static_assert below
    // checks only the count, so moving a record or an enumerator without moving the other keeps
    // the count and quietly maps options to the wrong case.
    OPTION_STORE,
    OPTION_LEVEL,
    OPTION_MATCH_PRICE,
    OPTION_THREADS,
    OPTION_NO_DEDUPE,
    OPTION_QUIET,
    OPTION_VERBOSE,
    OPTION_BLOCK_SIZE,
    OPTION_SEED,
    OPTION_NAME_ENCODING,
    OPTION_ALLOW_5C_TRAIL,
    OPTION_LIKE,
    OPTION_DROP_MISSING,
    OPTION_ADD_NEW,
    OPTION_RECOMPRESS,
    OPTION_DRY_RUN,
    OPTION_HELP,
    OPTION_VERSION,
    // Not an option: it equals the number of records, which the static_assert checks.
    OPTION_COUNT
};

// The short forms are the ones zstd and lz4 give the same meaning.
const option_record PACK_OPTIONS[] = {
    {.long_name = "store", .help = "store every entry, compress nothing"},
    {.long_name = "level",
     .value_name = "1-5",
     .help = "matcher effort: 1 fastest, 3 default, 5 smallest",
     .numeric = true,
     .low = MIN_LEVEL,
     .high = MAX_LEVEL,
     .digit_shorts = true},
    {.long_name = "match-price",
     .value_name = "BITS",
     .help = "add BITS to each match's price: fewer matches decode faster (default 12 at "
             "level 3, 0 at the others)",
     .numeric = true,
     .low = 0,
     .high = MAX_MATCH_EXTRA_BITS,
     .unit = "bits"},
    {.long_name = "threads",
     .short_name = 'T',
     .value_name = "N",
     .help = "compress N entries at once (default: processor count)",
     .numeric = true,
     .low = 1,
     .high = THREADS_MAX},
    {.long_name = "no-dedupe", .help = "store a file equal to an earlier one again"},
    {.long_name = "quiet", .short_name = 'q', .help = "print neither progress nor warnings"},
    {.long_name = "verbose",
     .short_name = 'v',
     .help = "print a summary line at the end (with --like, after a line for each entry changed, "
             "added or dropped)"},
    {.long_name = "block-size",
     .value_name = "N",
     .help = "content bytes per compressed block (default 262144)",
     .numeric = true,
     .low = 1,
     .high = UINT32_MAX,
     .unit = "bytes"},
    {.long_name = "seed",
     .value_name = "N",
     .help = "vary the encoder's choices reproducibly (for tests)",
     .numeric = true,
     .low = 0,
     .high = UINT64_MAX},
    {.long_name = "name-encoding",
     .short_name = 'e',
     .value_name = "ENC",
     .help = "store the names encoded in ENC (such as cp932) rather than as the host has them; "
             "'-e list' lists the encodings"},
    {.long_name = "allow-5c-trail",
     .help = "with -e, store a name with a character whose second byte is 0x5C, which readers "
             "that split names at backslash bytes cut"},
    {.long_name = "like",
     .value_name = "ORIGINAL",
     .help = "write ARCHIVE in ORIGINAL's shape with DIR's edits: the same entries in the same "
             "order, the same name bytes and other chunks; unchanged entries copied, changed "
             "ones encoded again"},
    {.long_name = "drop-missing",
     .help = "with --like, leave out the entries whose file is missing from DIR"},
    {.long_name = "add-new",
     .help = "with --like, add DIR's files that ORIGINAL lacks, after its entries"},
    {.long_name = "recompress",
     .help = "with --like, store or compress a changed entry as a new file is, not as its "
             "original was"},
    {.long_name = "dry-run", .help = "with --like, print what would change and write nothing"},
    HELP_OPTION,
    VERSION_OPTION,
};
// Adding a record without its enumerator, or an enumerator without its record, fails here at
// compile time.
static_assert(std::size(PACK_OPTIONS) == OPTION_COUNT);

// Their order is the order the operands are read in: the first becomes `archive` and the second
// `dir`.
const char* const PACK_OPERANDS[] = {"ARCHIVE", "DIR"};

// Exit statuses for the help text only; nothing in this file returns them.
const status_record PACK_STATUSES[] = {
    {"0", "ARCHIVE was written (with --dry-run, what would change was printed)"},
    {"1", "ARCHIVE was not written, for the reason the message gives; a file it was to "
          "replace is as it was"},
    {"2", "a wrong command line, or (with --like) an ORIGINAL damaged where DIR does not "
          "replace it"},
    {"128+N", "signal N ended the run, and nothing was left behind"},
};

// Parsing and the help both read this one table, so an option's spelling, bounds and help text
// cannot drift apart.
const option_table PACK_OPTION_TABLE = {
    .program = "unchunk-pack",
    .summary = "Packs every regular file under DIR into ARCHIVE.",
    .options = PACK_OPTIONS,
    .operands = PACK_OPERANDS,
    .statuses = PACK_STATUSES,
};

} // namespace

// A reference to a namespace-scope constant, so it stays valid for the whole run.
const option_table& pack_option_table() {
    return PACK_OPTION_TABLE;
}

pack_command_line parse_pack_command_line(int argc, char** argv) {
    pack_command_line out;
    // hardware_concurrency may return 0 when the count is unknown, so std::max makes the default
    // at least 1. It is set before the loop so that --threads overrides it.
    out.options.threads = std::max(1u, std::thread::hardware_concurrency());
    // Each parsed option carries its index into PACK_OPTIONS. The loop applies options in the
    // order they are listed and each case overwrites its field, so of a repeated option the later
    // one is the one kept.
    const parsed_command_line parsed = parse_command_line(PACK_OPTION_TABLE, argc, argv);
    // Only the spelling is kept while options are read. It is resolved after the checks below, so
    // that "-e list" can be recognised before an unknown name is reported.
    std::string encoding_spelling;
    bool encoding_given = false;
    for (const parsed_option& o : parsed.options) {
        switch (pack_option_index(o.index)) {
        case OPTION_STORE:
            out.options.store = true;
            break;
        case OPTION_LEVEL:
            // The record bounds the level to MIN_LEVEL..MAX_LEVEL, which fits an int.
            out.options.encode.level = int(o.number);
            break;
        case OPTION_MATCH_PRICE:
            // When the option is absent this field keeps its default; the help describes that
            // default as 12 at level 3 and 0 at the other levels.
            out.options.encode.match_extra_bits = int32_t(o.number);
            break;
        case OPTION_THREADS:
            out.options.threads = uint32_t(o.number);
            break;
        case OPTION_NO_DEDUPE:
            out.options.dedupe = false;
            break;
        case OPTION_QUIET:
            out.quiet = true;
            break;
        case OPTION_VERBOSE:
            out.verbose = true;
            break;
        case OPTION_BLOCK_SIZE:
            // The record's high bound is UINT32_MAX, so the cast keeps the value.
            out.options.encode.block_size = uint32_t(o.number);
            break;
        case OPTION_SEED:
            // `vary` is set alongside the seed, so even --seed 0 turns on variation; the seed
            // value alone cannot show whether one was given.
            out.options.encode.vary = true;
            out.options.encode.seed = o.number;
            break;
        case OPTION_NAME_ENCODING:
            encoding_spelling = o.value;
            encoding_given = true;
            break;
        case OPTION_ALLOW_5C_TRAIL:
            out.options.allow_5c_trail = true;
            break;
        case OPTION_LIKE:
            // An empty ORIGINAL reads the same as no --like at all, since `like` being empty is
            // what means none.
            out.like = o.value;
            break;
        case OPTION_DROP_MISSING:
            out.repack.drop_missing = true;
            break;
        case OPTION_ADD_NEW:
            out.repack.add_new = true;
            break;
        case OPTION_RECOMPRESS:
            out.repack.recompress = true;
            break;
        case OPTION_DRY_RUN:
            out.repack.dry_run = true;
            break;
        case OPTION_HELP:
            out.help = true;
            break;
        case OPTION_VERSION:
            out.version = true;
            break;
        // Listed so that the switch names every enumerator; no record has this index.
        case OPTION_COUNT:
            break;
        }
    }
    // "-e list" asks for the list alone, operands or not.
    if (encoding_given && encoding_spelling == "list" && !out.help && !out.version &&
        (parsed.error.empty() || parsed.operands.size() < 2)) {
        // "-e list" takes precedence over a parse error only when there are fewer than two
        // operands. For example, "-e list" alone lists the encodings, while "-e list --bad A D"
        // reports the error. --help and --version take precedence over the list.
        out.list_encodings = true;
        out.error.clear();
        return out;
    }
    // Only the parser's first error is returned, and it is returned before any checks of the
    // encoding or of --like.
    if (!parsed.error.empty()) {
        out.error = parsed.error;
        return out;
    }
    if (encoding_given) {
        // A null result means no encoding has this spelling.
        out.options.encoding = find_name_encoding(encoding_spelling.c_str());
        if (out.options.encoding == nullptr) {
            out.error = encoding_spelling + ": no such name encoding ('-e list' lists them)";
            return out;
        }
    }
    const repack_options& r = out.repack;
    // The repack flags mean something only with --like. Only the first one set, in this order, is
    // named: "--add-new --dry-run" without --like gives "--add-new goes with --like ORIGINAL".
    if (out.like.empty() && (r.drop_missing || r.add_new || r.recompress || r.dry_run)) {
        out.error = std::string(r.drop_missing ? "--drop-missing"
                                : r.add_new    ? "--add-new"
                                : r.recompress ? "--recompress"
                                               : "--dry-run") +
                    " goes with --like ORIGINAL";
        return out;
    }
    // archive and dir are filled only when there are exactly two operands; with any other count
    // both stay empty.
    if (parsed.operands.size() == 2) {
        out.archive = parsed.operands[0];
        out.dir = parsed.operands[1];
    }
    return out;
}
