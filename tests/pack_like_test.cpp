// SPDX-License-Identifier: MIT
// unchunk-pack --like: an archive repacked from the tree it was extracted to
// keeps its original's shape, copies what did not change and says what did.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/archive_reader.h"
#include "common/crc32.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/archive_shapes.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;

namespace {

// One entry as a reader sees it, everything a program reading the archive
// could depend on but where its data lies.
struct seen_entry {
    // The entry's stored CRC. It also keys the byte that the stored name is XORed with, and the
    // edit test treats a change in it as a changed entry.
    uint32_t crc;
    uint32_t unpacked_length;
    std::string stored_name; // plain bytes, as stored, terminator and all
    std::string data;        // its packed bytes
    uint32_t data_offset;
    bool operator==(const seen_entry&) const = default;
};

// Walks file entries until next_file_entry returns anything other than entry. The damage check
// runs afterwards, so an archive the reader finds damaged fails the calling test even though the
// entries read so far are returned.
std::vector<seen_entry> entries_of(const std::string& archive) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
    archive_reader reader = start_reading(bytes, uint32_t(archive.size()));
    archive_entry e;
    std::vector<seen_entry> seen;
    while (next_file_entry(&reader, &e) == reader_step::entry) {
        std::string plain(e.stored_name.size(), '\0');
        // Stored names are XORed byte by byte with name_key of the entry's CRC. XORing again gives
        // the plain bytes, terminator included.
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = char(e.stored_name[i] ^ name_key(e.header.crc));
        seen.push_back({e.header.crc, e.header.unpacked_length, plain,
                        std::string(e.data.begin(), e.data.end()), e.header.data_offset});
    }
    EXPECT_EQ(reader.damage, archive_damage::none);
    return seen;
}

std::string as_string(const bytes& b) {
    return std::string(b.begin(), b.end());
}

// scratch must stay the first member. Members are initialized in declaration order, and the three
// paths below are built from scratch.root.
struct like_run {
    scratch_dir scratch;
    fs::path dir = scratch.root / "tree";
    fs::path original = scratch.root / "original.arc";
    fs::path repacked = scratch.root / "repacked.arc";

    // The original, extracted as the one-argument form extracts it.
    explicit like_run(const std::string& archive) {
        write_file(original, archive);
        fs::create_directory(dir);
        // Run with the tree as working directory, so the one-argument form extracts there. Its
        // status is not checked.
        run_program("unchunk", {original.string()}, dir);
    }
    // The caller's options come first, then --like ORIGINAL ARCHIVE DIR. The vector is taken by
    // value, so appending to it leaves the caller's copy alone.
    program_run like(std::vector<std::string> options = {}) const {
        options.insert(options.end(),
                       {"--like", original.string(), repacked.string(), dir.string()});
        return run_program("unchunk-pack", options, scratch.root);
    }
    std::string result() const { return read_file(repacked); }
};

// The file tree a run of the one-argument form leaves.
std::map<std::string, std::string> extracted(const fs::path& archive) {
    // Each call extracts into a fresh scratch directory, so the two trees being compared never
    // share files.
    scratch_dir out;
    run_program("unchunk", {archive.string()}, out.root);
    return tree_of(out.root);
}

// -t only tests the archive. Status 0 means every entry tested whole, and nothing needs to be
// written to out.
bool tested_whole(const fs::path& archive) {
    scratch_dir out;
    return run_program("unchunk", {"-t", archive.string()}, out.root).status == 0;
}

// The shapes whose every entry tests whole: a repacking keeps them all.
std::vector<archive_shape> whole_shapes() {
    std::vector<archive_shape> whole;
    // Every shape is written out and tested. Shapes with an entry that fails the test are left
    // out, because a repack cannot give their damaged entries back.
    for (archive_shape& shape : archive_shapes()) {
        scratch_dir s;
        write_file(s.root / "a.arc", as_string(shape.archive));
        if (tested_whole(s.root / "a.arc")) whole.push_back(std::move(shape));
    }
    return whole;
}

// Archives of our packer's: seeded block forms, shared data, a name encoding.
std::vector<archive_shape> packed_shapes() {
    std::vector<archive_shape> packed;
    // These are the default, a seeded run with 100-byte blocks, stored data, and level 5 without
    // dedupe. copy.txt repeats a.txt so that dedupe can share its data, and empty gives a
    // zero-length entry.
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--seed", "7", "--block-size", "100"}, {"--store"}, {"-5", "--no-dedupe"}};
    for (const auto& options : option_sets) {
        scratch_dir s;
        fs::create_directories(s.root / "t" / "sub");
        std::string text;
        for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i % 37) + "\n";
        write_file(s.root / "t" / "a.txt", text);
        write_file(s.root / "t" / "copy.txt", text);
        write_file(s.root / "t" / "sub" / "b.txt", text.substr(100) + "tail");
        write_file(s.root / "t" / "empty", "");
        std::vector<std::string> args = options;
        args.insert(args.end(), {"p.arc", "t"});
        EXPECT_EQ(run_program("unchunk-pack", args, s.root).status, 0);
        std::string name = "packed";
        // The shape name is built from the options, for example "packed_--store".
        for (const std::string& o : options) name += "_" + o;
        const std::string image = read_file(s.root / "p.arc");
        packed.push_back({name, bytes(image.begin(), image.end())});
    }
    return packed;
}

// Shapes a game's archive may have that our packer never makes: a chunk of
// its own before the data, bytes between the entries' data, a trailer
// after the tables, data two tables share, and a name written twice.
std::vector<archive_shape> foreign_shapes() {
    // The offset of the data chunk's payload, after the signature chunk's header, its 4 bytes and
    // the data chunk's header. Into "pad:one..two|end", +4 is "one" and +9 is "two". same_as_one
    // points again at +4, from the second table.
    const uint32_t data = CHUNK_HEADER_SIZE + 4 + CHUNK_HEADER_SIZE; // after the signature
    const bytes signature = chunk(0x55, text("SIGN"));
    const bytes payload = text("pad:one..two|end");
    return {
        {"bytes_between_the_data",
         cat({signature, chunk(CHUNK_TYPE_DATA, payload),
              file_table({{crc32_ieee(text("one")), data + 4, 3, 3, "one"}}),
              chunk(0x77, text("between tables")),
              file_table({{crc32_ieee(text("two")), data + 9, 3, 3, "dir\\two"},
                          {crc32_ieee(text("one")), data + 4, 3, 3, "same_as_one"}}),
              chunk(9, text("trailer"))})},
        {"a_name_written_twice",
         cat({chunk(CHUNK_TYPE_DATA, text("firstsecond")),
              file_table({{crc32_ieee(text("first")), 8, 5, 5, "twice"},
                          {crc32_ieee(text("second")), 13, 6, 6, "twice"}})})},
    };
}

// Where an unchanged tree does not give the original back byte for byte:
// data that lies across chunks moves to a data chunk of its own.
bool moves_data(const std::string& shape) {
    // For this one shape only the entry count is compared, not the bytes.
    return shape == "data_offset_zero_reads_the_first_chunk_header";
}

TEST(PackLike, AnUnchangedTreeGivesTheOriginalBackAndOneEditChangesOneEntry) {
    std::vector<archive_shape> shapes = whole_shapes();
    for (archive_shape& s : packed_shapes()) shapes.push_back(std::move(s));
    for (archive_shape& s : foreign_shapes()) shapes.push_back(std::move(s));
    for (const archive_shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        like_run run(as_string(shape.archive));
        const program_run same = run.like();
        ASSERT_EQ(same.status, 0) << same.err;
        const std::string original = read_file(run.original);
        // Whatever the bytes, extracting both archives must give the same tree.
        if (moves_data(shape.name))
            EXPECT_EQ(entries_of(run.result()).size(), entries_of(original).size());
        else
            EXPECT_EQ(run.result(), original);
        EXPECT_EQ(extracted(run.repacked), extracted(run.original));

        // One file changed: the same entries in the same order with the
        // same names, only the edited one's content new.
        const std::map<std::string, std::string> tree = tree_of(run.dir);
        // tree_of marks directories "<dir>". std::map order picks the first regular file by name,
        // and shapes with no file skip the edit half.
        const auto file = std::find_if(tree.begin(), tree.end(),
                                       [](const auto& f) { return f.second != "<dir>"; });
        if (file == tree.end()) continue;
        write_file(run.dir / file->first, file->second + " and an edit");
        ASSERT_EQ(run.like().status, 0);
        const std::vector<seen_entry> before = entries_of(original);
        const std::vector<seen_entry> after = entries_of(run.result());
        ASSERT_EQ(after.size(), before.size());
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].stored_name, before[i].stored_name) << i;
            // An entry whose CRC is unchanged must have its packed bytes copied as they were, not
            // packed again.
            if (after[i].crc == before[i].crc) {
                EXPECT_EQ(after[i].data, before[i].data) << i;
                EXPECT_EQ(after[i].unpacked_length, before[i].unpacked_length) << i;
            } else {
                ++changed;
                // Stored stays stored, compressed compressed.
                EXPECT_EQ(after[i].data.size() == after[i].unpacked_length,
                          before[i].data.size() == before[i].unpacked_length)
                    << i;
            }
        }
        // This is a lower bound, because entries that share a name extract to one file and may all
        // change with it.
        EXPECT_GE(changed, 1u);
        EXPECT_TRUE(tested_whole(run.repacked));
        EXPECT_EQ(extracted(run.repacked), tree_of(run.dir));
    }
}

} // namespace

namespace {

// Whatever a run left beside the archives: a temporary file would show here.
std::vector<std::string> files_beside(const fs::path& dir) {
    // Only regular files, sorted, so that comparing before and after catches any archive or
    // temporary file a refused run left behind.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> stored_names(const std::string& archive) {
    std::vector<std::string> names;
    for (const seen_entry& e : entries_of(archive)) names.push_back(e.stored_name);
    return names;
}

bytes packed_tree(const std::map<std::string, std::string>& files,
                  std::vector<std::string> options = {}) {
    scratch_dir s;
    for (const auto& [name, content] : files) {
        fs::create_directories((s.root / "t" / name).parent_path());
        write_file(s.root / "t" / name, content);
    }
    options.insert(options.end(), {"p.arc", "t"});
    EXPECT_EQ(run_program("unchunk-pack", options, s.root).status, 0);
    const std::string image = read_file(s.root / "p.arc");
    return bytes(image.begin(), image.end());
}

} // namespace

// a.txt is kept, b.txt is removed, and sub/c.txt is new. The missing file is reported by its
// stored name and the new one by its path in the tree.
TEST(PackLike, MissingAndNewFilesAreRefusedUntilAskedForAndThenTold) {
    like_run run(as_string(packed_tree({{"a.txt", "alpha"}, {"b.txt", "beta"}})));
    fs::remove(run.dir / "b.txt");
    fs::create_directory(run.dir / "sub");
    write_file(run.dir / "sub" / "c.txt", "gamma");
    const std::vector<std::string> before = files_beside(run.scratch.root);

    const program_run refused = run.like();
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("missing: b.txt"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("new: " + (run.dir / "sub" / "c.txt").string()), std::string::npos)
        << refused.err;
    // Each flag alone still fails, because the other problem remains.
    EXPECT_EQ(run.like({"--drop-missing"}).status, 1);
    EXPECT_EQ(run.like({"--add-new"}).status, 1);
    // The dry run prints the counts it would reach but writes nothing, which files_beside
    // confirms.
    const program_run dry = run.like({"--dry-run", "--drop-missing", "--add-new"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_NE(dry.err.find("kept 1, changed 0, added 1, dropped 1"), std::string::npos) << dry.err;
    EXPECT_EQ(files_beside(run.scratch.root), before);

    const program_run done = run.like({"-v", "--drop-missing", "--add-new"});
    ASSERT_EQ(done.status, 0) << done.err;
    for (const char* line : {"dropped b.txt", "added ", "kept 1, changed 0"})
        EXPECT_NE(done.err.find(line), std::string::npos) << line << "\n" << done.err;
    // The new entry follows the kept one. Its name is stored with a backslash separator and a
    // terminator, like the kept one.
    EXPECT_EQ(
        stored_names(run.result()),
        (std::vector<std::string>{std::string("a.txt\0", 6), std::string("sub\\c.txt\0", 10)}));
    EXPECT_EQ(extracted(run.repacked), tree_of(run.dir));
}

TEST(PackLike, ADamagedOriginalIsRefusedUnlessTheTreeReplacesEachDamagedEntry) {
    const bytes damaged = good_then_damaged_stream();
    const uint32_t n = uint32_t(damaged.size());
    struct damaged_case {
        const char* name;
        bytes archive;
        int status;
        const char* message;
    };
    // Status 0 means the tree's files replace every damaged entry and the repack goes ahead with a
    // notice. Status 2 cases are refused and leave the directory as it was.
    const damaged_case cases[] = {
        // The one-argument form leaves the good blocks, which then replace it.
        {"replaced_by_what_extraction_left",
         *find_archive_shape("damaged_stream_keeps_the_good_blocks"), 0, "d: damaged in"},
        // Extraction leaves the later entry of the name: nothing replaces the first.
        {"an_earlier_entry_of_a_name",
         cat({chunk(CHUNK_TYPE_DATA, cat({damaged, text("ok")})),
              file_table({{1, 8, 6, n, "x"}, {crc32_ieee(text("ok")), 8 + n, 2, 2, "x"}})}),
         2, "damaged: x: damaged stream"},
        {"a_refused_name",
         cat({chunk(CHUNK_TYPE_DATA, damaged), file_table({{1, 8, 6, n, "..\\x"}})}), 2,
         "damaged: ..\\x"},
        {"past_the_end", *find_archive_shape("chunk_past_archive_end"), 2, "damaged structure"},
    };
    for (const damaged_case& c : cases) {
        SCOPED_TRACE(c.name);
        like_run run(as_string(c.archive));
        const std::vector<std::string> before = files_beside(run.scratch.root);
        const program_run result = run.like();
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A refused run must leave no file behind. An accepted one must test whole and extract to
        // the tree.
        if (c.status != 0) {
            EXPECT_EQ(files_beside(run.scratch.root), before);
        } else {
            EXPECT_TRUE(tested_whole(run.repacked));
            EXPECT_EQ(extracted(run.repacked), tree_of(run.dir));
        }
    }
}

TEST(PackLike, ChangedEntriesKeepTheirFormUnlessRecompressedAndInPlaceRepackingWorks) {
    // 4000 repeated bytes pack to far under 100 when compressed. --store keeps them at full size,
    // and an edited entry stays stored until --recompress.
    const std::string text(4000, 'z');
    like_run run(as_string(packed_tree({{"s.txt", text}}, {"--store"})));
    write_file(run.dir / "s.txt", text + "!");
    ASSERT_EQ(run.like().status, 0);
    EXPECT_EQ(entries_of(run.result())[0].data.size(), text.size() + 1); // still stored
    ASSERT_EQ(run.like({"--recompress"}).status, 0);
    EXPECT_LT(entries_of(run.result())[0].data.size(), 100u);

    // ARCHIVE may be ORIGINAL: it is replaced whole, and kept whole on refusal.
    const std::vector<std::string> args = {"--like", run.original.string(), run.original.string(),
                                           run.dir.string()};
    // new.txt is added without --add-new, so the in-place run is refused and the original must
    // keep every byte. Once the file is removed, the same arguments succeed and replace it.
    write_file(run.dir / "new.txt", "n");
    const std::string original = read_file(run.original);
    EXPECT_EQ(run_program("unchunk-pack", args, run.scratch.root).status, 1);
    EXPECT_EQ(read_file(run.original), original);
    fs::remove(run.dir / "new.txt");
    ASSERT_EQ(run_program("unchunk-pack", args, run.scratch.root).status, 0);
    EXPECT_EQ(extracted(run.original), tree_of(run.dir));
}

TEST(PackLike, NamesAreFoundWhereTheirEncodingExtractsThem) {
    // 表 is 0x95 0x5C in cp932: read as bytes, its second byte splits it.
    const bytes archive = packed_tree({{"日本語/表.txt", "hyou"}, {"日本語/語.txt", "go"}},
                                      {"-e", "cp932", "--allow-5c-trail"});
    scratch_dir s;
    write_file(s.root / "o.arc", as_string(archive));
    fs::create_directory(s.root / "t");
    ASSERT_EQ(run_program("unchunk", {"-e", "cp932", "-q", "-d", "t", "o.arc"}, s.root).status, 0);
    const std::vector<std::string> like = {"--like", "o.arc", "n.arc", "t"};
    std::vector<std::string> encoded = {"-e", "cp932"};
    encoded.insert(encoded.end(), like.begin(), like.end());

    // Without -e the names are read as bytes. A POSIX host reports the entries missing along with
    // a hint about -e, while a Windows build fails earlier, at listing the tree.
    const program_run as_bytes = run_program("unchunk-pack", like, s.root);
    EXPECT_EQ(as_bytes.status, 1);
    if (programs_are_for_windows()) {
        // Windows lists the tree in its code page, cp1252 under the suite's
        // Wine, which holds none of the names' characters.
        EXPECT_NE(as_bytes.err.find("t/日本語: name not in the system's code page"),
                  std::string::npos)
            << as_bytes.err;
    } else {
        EXPECT_NE(as_bytes.err.find("missing: "), std::string::npos) << as_bytes.err;
        EXPECT_NE(as_bytes.err.find("with the same -e ENC"), std::string::npos) << as_bytes.err;
    }
    // With the same -e the untouched tree repacks to the original byte for byte.
    ASSERT_EQ(run_program("unchunk-pack", encoded, s.root).status, 0);
    EXPECT_EQ(read_file(s.root / "n.arc"), as_string(archive));

    write_file(s.root / "t" / "日本語" / "表.txt", "omote");
    encoded.insert(encoded.begin(), "-v");
    const program_run edited = run_program("unchunk-pack", encoded, s.root);
    ASSERT_EQ(edited.status, 0) << edited.err;
    // The verbose report names the entry by its stored form, with a backslash, and every stored
    // name is unchanged.
    EXPECT_NE(edited.err.find("changed 日本語\\表.txt"), std::string::npos) << edited.err;
    EXPECT_EQ(stored_names(read_file(s.root / "n.arc")), stored_names(as_string(archive)));
    scratch_dir out;
    run_program("unchunk", {"-e", "cp932", "-q", (s.root / "n.arc").string()}, out.root);
    EXPECT_EQ(tree_of(out.root), tree_of(s.root / "t"));
}

TEST(PackLike, AnOriginalThatIsNoArchiveIsRefusedAsUnchunkRefusesIt) {
    scratch_dir s;
    fs::create_directory(s.root / "tree");
    write_file(s.root / "empty", "");
    for (const auto& [original, reason] : {std::pair{"empty", "Empty file"},
                                           {"tree", "Is a directory"},
                                           {"absent", ""}}) { // the host's words
        const program_run r =
            run_program("unchunk-pack", {"--like", original, "new.arc", "tree"}, s.root);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(std::string(original) + ": cannot read as an archive: " + reason),
                  std::string::npos)
            << r.err;
        // No refused original may leave new.arc behind.
        EXPECT_FALSE(fs::exists(s.root / "new.arc"));
    }
}
