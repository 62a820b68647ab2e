// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/archive_format.h"
#include "extract/extract_archive.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/listing_line.h"

// The walk in process, with a sink of the test's own in place of the disk:
// what reaches the writer, in what order, and how the writer's answer and the
// archive's damage become the status.

namespace {

struct recording {
    std::vector<std::pair<std::string, std::string>> written; // name, content
    std::string refuse;                                       // a name the sink fails
};

sink_result record(void* context, const char* name, const content_source& content, char*, size_t) {
    recording& r = *static_cast<recording*>(context);
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    if (!content.get(content.context, &bytes, &count)) return sink_result::no_content;
    r.written.emplace_back(name, std::string(reinterpret_cast<const char*>(bytes), count));
    return r.refuse != name ? sink_result::written : sink_result::failed;
}

struct walk_result {
    extract_status status;
    std::string listing;
    recording sink;
};

walk_result walk(const bytes& archive, const std::string& refuse = "") {
    walk_result result{};
    result.sink.refuse = refuse;
    testing::internal::CaptureStdout();
    result.status = extract_archive(archive.data(), static_cast<uint32_t>(archive.size()),
                                    output_sink{record, nullptr, &result.sink});
    std::fflush(stdout);
    result.listing = testing::internal::GetCapturedStdout();
    return result;
}

constexpr uint32_t DATA = CHUNK_HEADER_SIZE; // the first chunk's payload

using written_list = std::vector<std::pair<std::string, std::string>>;

TEST(ExtractSink, GetsEachSafeEntryInArchiveOrder) {
    const bytes archive =
        cat({chunk(CHUNK_TYPE_DATA, text("onetwo")), file_table({{1, DATA, 3, 3, "a\\one"},
                                                                 {2, DATA + 3, 3, 3, "..\\up"},
                                                                 {3, DATA + 3, 3, 3, "two"},
                                                                 {4, DATA, 900, 900, "outside"}})});
    const walk_result r = walk(archive);
    // A name that leads out and data outside the archive never reach the
    // writer; their lines are listed all the same, and they count as passed over.
    EXPECT_EQ(r.sink.written, (written_list{{"a\\one", "one"}, {"two", "two"}}));
    EXPECT_EQ(r.listing, listing_line(1, 3, 3, "a\\one") + listing_line(2, 3, 3, "..\\up") +
                             listing_line(3, 3, 3, "two") + listing_line(4, 900, 900, "outside"));
    EXPECT_EQ(r.status, EXTRACT_INCOMPLETE);
}

TEST(ExtractSink, StatusFollowsTheWriterAndTheStructure) {
    const bytes good = cat({chunk(CHUNK_TYPE_DATA, text("xy")),
                            file_table({{1, DATA, 1, 1, "x"}, {2, DATA + 1, 1, 1, "y"}})});
    EXPECT_EQ(walk(good).status, EXTRACT_COMPLETE);

    // The writer failing one entry is a run that passed it over; the walk
    // goes on to the next.
    const walk_result refused = walk(good, "x");
    EXPECT_EQ(refused.status, EXTRACT_INCOMPLETE);
    EXPECT_EQ(refused.sink.written, (written_list{{"x", "x"}, {"y", "y"}}));

    // Damage after the entries stops the walk with them handled.
    bytes cut = good;
    cut.insert(cut.end(), {0x01, 0x00, 0x00});
    const walk_result damaged = walk(cut);
    EXPECT_EQ(damaged.status, EXTRACT_DAMAGED);
    EXPECT_EQ(damaged.sink.written, (written_list{{"x", "x"}, {"y", "y"}}));
}

} // namespace
