// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/archive_format.h"
#include "extract/disk/write_output_file.h"
#include "extract/extract_archive.h"
#include "host/host.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/listing_line.h"
#include "tests/support/reference_crc32.h"
#include "tests/support/run_program.h"

// What a write that fails leaves: never a file cut short under an entry's
// name, and never less than what stood there before. The failures come
// through the writer's seam for its bytes, at the start, the middle and the
// end of a file; then from the real limits of a process and a file system.

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

// The tree under `dir`, each content longer than a line shown as its size
// and CRC, so that a failure's message stays readable.
tree summary_of(const fs::path& dir) {
    tree t = tree_of(dir);
    for (auto& [name, content] : t)
        if (content.size() > 64)
            content = "<" + std::to_string(content.size()) + " bytes, crc " +
                      std::to_string(reference_crc32(content)) + ">";
    return t;
}

constexpr uint32_t DATA = CHUNK_HEADER_SIZE; // the first chunk's payload

// Entries f (the one that meets the fault) and g after it, both stored.
struct two_entries {
    std::string f = std::string(40000, 'f') + "end";
    std::string g = "g's content";
    bytes archive =
        cat({chunk(CHUNK_TYPE_DATA, text(f + g)),
             file_table({{reference_crc32(f), DATA, uint32_t(f.size()), uint32_t(f.size()), "f"},
                         {reference_crc32(g), DATA + uint32_t(f.size()), uint32_t(g.size()),
                          uint32_t(g.size()), "g"}})});
};

// The fault the next call of the seam meets: `written` bytes go to the file,
// then the call fails with `error`; or, with raise_signal, the signal comes.
struct fault {
    size_t written;
    int error;
    int raise_signal = 0;
    bool spent = false;
};
fault next_fault;

bool failing_write(host_file file, const uint8_t* bytes, size_t count) {
    if (next_fault.spent) return write_all(file, bytes, count);
    next_fault.spent = true;
    const size_t first = std::min(count, next_fault.written);
    if (!write_all(file, bytes, first)) return false;
    if (next_fault.raise_signal != 0) std::raise(next_fault.raise_signal);
    errno = next_fault.error;
    return false;
}

// The run's current directory, for the writer, which writes below it.
struct working_in {
    fs::path before = fs::current_path();
    explicit working_in(const fs::path& dir) { fs::current_path(dir); }
    ~working_in() { fs::current_path(before); }
};

struct run_result {
    extract_status status;
    std::string err;
};

// The walk in process, with the writer's bytes going through failing_write;
// `report` for the option forms, which say why and stop at a full disk.
extract_status walk_with_fault(const bytes& archive, const fault& f, bool report) {
    next_fault = f;
    extract_options options;
    options.report = report;
    options.quiet = true;
    disk_writer writer;
    writer.explain = writer.note_replaced = report;
    writer.write_bytes = failing_write;
    const extract_status status = extract_archive(
        archive.data(), static_cast<uint32_t>(archive.size()), disk_sink(&writer), options);
    end_disk_writer(&writer);
    return status;
}

run_result extract_with_fault(const bytes& archive, const fault& f, bool report) {
    testing::internal::CaptureStderr();
    const extract_status status = walk_with_fault(archive, f, report);
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(ExtractWriteFault, AFailedWriteLeavesNothingCutAndTheOldFileWhole) {
    const two_entries e;
    struct error_case {
        int error;
        const char* words;
        bool stops; // the option forms stop at it: later entries would fail alike
    };
    const error_case errors[] = {
        {ENOSPC, "No space left on device", true},
        {EDQUOT, "Disk quota exceeded", true},
        {EIO, "Input/output error", false},
        {EFBIG, "File too large", false},
    };
    const size_t positions[] = {0, e.f.size() / 2, e.f.size() - 1};
    for (const error_case& c : errors)
        for (const size_t at : positions)
            for (const bool existing : {false, true})
                for (const bool report : {false, true}) {
                    SCOPED_TRACE(std::string(c.words) + " after " + std::to_string(at) + " bytes" +
                                 (existing ? ", over a file" : ", a new name") +
                                 (report ? ", an option form" : ", the one-argument form"));
                    scratch_dir s;
                    if (existing) write_file(s.root / "f", "the old f");
                    run_result r;
                    {
                        working_in run(s.root);
                        r = extract_with_fault(e.archive, {at, c.error}, report);
                    }
                    tree expected;
                    if (existing) expected["f"] = "the old f";
                    if (!(report && c.stops)) expected["g"] = e.g;
                    EXPECT_EQ(summary_of(s.root), expected);
                    EXPECT_EQ(r.status, EXTRACT_INCOMPLETE);
                    EXPECT_EQ(r.err,
                              report ? "unchunk: f: cannot write: " + std::string(c.words) + "\n"
                                     : "");
                }
}

// A signal that ends the run while a file is written takes the file with it,
// and the run exits as the shell reports a signal.
TEST(ExtractWriteFault, ASignalMidEntryLeavesNothingCutAndTheOldFileWhole) {
    // The child is forked where it stands, in the directory made here, which
    // the parent then looks at.
    testing::FLAGS_gtest_death_test_style = "fast";
    const two_entries e;
    for (const int signal_number : {SIGINT, SIGTERM, SIGXFSZ})
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(signal_number) + (existing ? " over a file" : ""));
            scratch_dir s;
            if (existing) write_file(s.root / "f", "the old f");
            {
                working_in run(s.root);
                EXPECT_EXIT(walk_with_fault(e.archive, {e.f.size() / 2, 0, signal_number}, false),
                            testing::ExitedWithCode(128 + signal_number), "");
            }
            const tree left = existing ? tree{{"f", "the old f"}} : tree{};
            EXPECT_EQ(summary_of(s.root), left);
        }
}

// Now the real limits: a process's largest file, and a file system that fills.
std::string entry_name(size_t i) {
    return "f" + std::to_string(1000 + i);
}

TEST(ExtractWriteFault, AFileTooLargeForTheProcessIsRemovedAndTheOldKept) {
    if (programs_are_for_windows()) GTEST_SKIP() << "the file size limit is a POSIX one";
    scratch_dir s;
    const std::string big(3 << 20, 'b');
    const bytes archive = cat({chunk(CHUNK_TYPE_DATA, text(big)),
                               file_table({{reference_crc32(big), DATA, uint32_t(big.size()),
                                            uint32_t(big.size()), "f"}})});
    write_file(s.root / "a.unchunk", std::string(archive.begin(), archive.end()));
    for (const bool existing : {false, true})
        for (const char* form : {"", "-q"}) {
            SCOPED_TRACE(std::string(form) + (existing ? " over a file" : ""));
            const fs::path out = s.root / "out";
            fs::remove_all(out);
            fs::create_directory(out);
            if (existing) write_file(out / "f", "the old f");
            std::vector<std::string> args{"../a.unchunk"};
            if (*form != '\0') args.insert(args.begin(), form);
            const program_run r =
                run_program("unchunk", args, out, {.file_size = uint64_t{1} << 20});
            EXPECT_EQ(r.status, 128 + SIGXFSZ);
            const tree left = existing ? tree{{"f", "the old f"}} : tree{};
            EXPECT_EQ(summary_of(out), left);
        }
}

// A small file system of its own, where the test may mount one.
struct small_file_system {
    fs::path dir;
    bool mounted = false;
    explicit small_file_system(const fs::path& at) : dir(at) {
        fs::create_directory(dir);
        const std::string command =
            "mount -t tmpfs -o size=2100k tmpfs '" + dir.string() + "' 2>/dev/null";
        mounted = std::system(command.c_str()) == 0;
    }
    ~small_file_system() {
        if (mounted && std::system(("umount '" + dir.string() + "'").c_str()) != 0)
            ADD_FAILURE() << "cannot unmount " << dir;
    }
};

TEST(ExtractWriteFault, AFullDiskStopsTheOptionFormsAtTheFirstFailure) {
    scratch_dir s;
    constexpr size_t ENTRIES = 200;
    constexpr size_t SIZE = 30000;
    std::string data;
    std::vector<entry_fields> fields;
    uint32_t seed = 1;
    for (size_t i = 0; i < ENTRIES; ++i) {
        std::string content(SIZE, '\0');
        for (char& c : content) c = static_cast<char>((seed = seed * 1664525 + 1013904223) >> 24);
        fields.push_back({reference_crc32(content), DATA + uint32_t(data.size()), uint32_t(SIZE),
                          uint32_t(SIZE), entry_name(i)});
        data += content;
    }
    const bytes archive = cat({chunk(CHUNK_TYPE_DATA, text(data)), file_table(fields)});
    write_file(s.root / "a.unchunk", std::string(archive.begin(), archive.end()));
    for (const bool report : {false, true}) {
        SCOPED_TRACE(report ? "an option form" : "the one-argument form");
        small_file_system small(s.root / "small");
        if (!small.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
        const program_run r =
            report ? run_program("unchunk", {"-q", "-d", "small", "a.unchunk"}, s.root)
                   : run_program("unchunk", {"../a.unchunk"}, small.dir);
        EXPECT_EQ(r.status, 1);
        // Each file there is an entry's whole content; the first entry that
        // found no room left nothing.
        const tree written = tree_of(small.dir);
        size_t whole = 0;
        while (whole < ENTRIES && written.count(entry_name(whole)) != 0) ++whole;
        ASSERT_GT(whole, 0u);
        ASSERT_LT(whole, ENTRIES);
        for (const auto& [name, content] : written) {
            const size_t i = std::stoul(name.substr(1)) - 1000;
            EXPECT_TRUE(content == data.substr(i * SIZE, SIZE))
                << name << " holds " << content.size() << " bytes, not its entry's content";
        }
        if (report) {
            EXPECT_EQ(written.size(), whole);
            // Windows words the reason its own way.
            const std::string said = "unchunk: " + entry_name(whole) + ": cannot write: ";
            if (programs_are_for_windows())
                EXPECT_TRUE(r.err.starts_with(said)) << r.err;
            else
                EXPECT_EQ(r.err, said + "No space left on device\n");
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

} // namespace
