// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/archive_reader.h"
#include "decompress/decode_stream.h"
#include "tests/support/doc_example.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/run_program.h"

// The worked archive of doc/format.md, read from the document: the reader
// finds what the document's field table says, the entry's data is the worked
// stream, and unchunk prints the line and writes the file the document shows.

namespace {

using bytes = std::vector<uint8_t>;

// The test reads the document itself from the source tree, so a change to its worked example that
// no longer matches the reader or unchunk fails here.
const std::string FORMAT_DOCUMENT = std::string(UNCHUNK_SOURCE_DIR) + "/doc/format.md";
// The worked file's content is the same 26-byte line twice, 52 bytes in all.
const std::string EXAMPLE_TEXT = "hello, hello, hello world\nhello, hello, hello world\n";

bytes document_bytes(const std::string& document, const char* name) {
    const document_example example = parse_document_example(document, name);
    // An empty fault means the named example parsed; EXPECT rather than ASSERT lets this helper
    // return bytes, and the callers check them.
    EXPECT_EQ(example.fault, "") << name;
    return example.bytes;
}

TEST(ArchiveExample, ReadsAsTheDocumentSays) {
    const std::string document = read_file(FORMAT_DOCUMENT);
    const bytes archive = document_bytes(document, "archive");
    const bytes stream = document_bytes(document, "stream");
    // Without the archive's bytes, every check below would fail for the same reason, so the test
    // stops here.
    ASSERT_FALSE(archive.empty());

    archive_reader reader = start_reading(archive.data(), static_cast<uint32_t>(archive.size()));
    archive_entry entry;
    ASSERT_EQ(next_file_entry(&reader, &entry), reader_step::entry);
    // The stored name joins its components with a backslash, which unchunk later turns into a
    // directory.
    EXPECT_EQ(std::string(entry.name), "docs\\hello.txt");
    EXPECT_EQ(entry.header.crc, reference_crc32(EXAMPLE_TEXT));
    EXPECT_EQ(entry.header.unpacked_length, EXAMPLE_TEXT.size());
    // The worked entry is compressed, so its data must equal the document's stream and not the
    // text.
    EXPECT_FALSE(is_stored(entry.header));
    ASSERT_TRUE(entry.data_in_archive);
    EXPECT_EQ(bytes(entry.data.begin(), entry.data.end()), stream);
    // The example holds exactly one entry.
    EXPECT_EQ(next_file_entry(&reader, &entry), reader_step::end);

    // The output is sized to the unpacked length; decoded.count says how many bytes were produced,
    // and only that prefix is compared.
    std::string content(entry.header.unpacked_length, '\0');
    const auto state = std::make_unique<stream_state>();
    const decode_result decoded =
        decode_stream(state.get(), reinterpret_cast<uint8_t*>(content.data()),
                      static_cast<uint32_t>(content.size()), entry.data.data(),
                      static_cast<uint32_t>(entry.data.size()));
    EXPECT_FALSE(decoded.damaged);
    EXPECT_EQ(content.substr(0, decoded.count), EXAMPLE_TEXT);
}

TEST(ArchiveExample, UnchunkPrintsAndWritesWhatTheDocumentShows) {
    const std::string document = read_file(FORMAT_DOCUMENT);
    const bytes archive = document_bytes(document, "archive");
    const scratch_dir scratch;
    write_file(scratch.root / "example.unchunk", std::string(archive.begin(), archive.end()));
    const std::filesystem::path out = scratch.root / "out";
    std::filesystem::create_directory(out);
    // Run inside out with the archive one level up, so only what unchunk extracts lands in the
    // tree that is compared below.
    const program_run run = run_program("unchunk", {"../example.unchunk"}, out);
    EXPECT_EQ(run.status, 0);
    ASSERT_FALSE(run.out.empty());
    // The document shows the line alone in a block of its own.
    EXPECT_NE(document.find("```\n" + run.out + "```\n"), std::string::npos) << run.out;
    // The stored "docs\hello.txt" comes out as a directory and a file inside it that holds the
    // worked text.
    const std::map<std::string, std::string> expected = {{"docs", "<dir>"},
                                                         {"docs/hello.txt", EXAMPLE_TEXT}};
    EXPECT_EQ(tree_of(out), expected);
}

} // namespace
