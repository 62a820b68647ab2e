// SPDX-License-Identifier: MIT
#include "pack/pack_archive.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/archive_codec.h"
#include "host/host.h"
#include "pack/archive_writer.h"
#include "pack/crc32.h"
#include "pack/list_tree.h"

namespace {

// Files this large are mapped rather than copied into memory.
constexpr uint64_t MAP_THRESHOLD = uint64_t{1} << 20;
// What the window ahead of the writer may hold, per thread: entries handed
// to the workers and not yet written.
constexpr size_t WINDOW_ENTRIES_PER_THREAD = 256;
constexpr uint64_t WINDOW_BYTES_PER_THREAD = uint64_t{64} << 20;
// Small entries go to the workers in batches: handing each over on its own
// costs more than compressing it.
constexpr size_t BATCH_ENTRIES = 32;
constexpr uint64_t BATCH_BYTES = uint64_t{1} << 20;
constexpr size_t COMPARE_PIECE = size_t{1} << 20;
// Entries smaller than this reach the archive gathered in writes of about
// this size: a tree of small files would otherwise cost a write call each.
constexpr size_t WRITE_GATHER = size_t{1} << 20;

// One file on its way into the archive: its content as a worker read it,
// then what the worker made of it.
struct entry_work {
    const tree_file* file = nullptr;
    size_t index = 0;           // in the listing
    uint64_t expected_size = 0; // before it was read, for the window's accounting
    pack_error error;           // why it could not be read
    std::vector<uint8_t> owned; // the content, when read rather than mapped
    file_view mapped;
    uint64_t size = 0;
    uint64_t hash = 0;
    // A worker leaves the entry uncompressed when an earlier entry has the
    // same hash, for it is most likely a copy; the writer decides.
    bool likely_copy = false;
    // crc and packed are set: pack_entry has run, whether it compressed the
    // content or left it stored.
    bool packing_done = false;
    uint32_t crc = 0;
    std::vector<uint8_t> packed; // the stream, when it is smaller than the content
    bool done = false;

    entry_work() = default;
    entry_work(const entry_work&) = delete;
    entry_work& operator=(const entry_work&) = delete;
    ~entry_work() { release(); }

    std::span<const uint8_t> content() const {
        return mapped.bytes != nullptr ? std::span<const uint8_t>(mapped.bytes, size_t(size))
                                       : std::span<const uint8_t>(owned);
    }
    void release() {
        if (mapped.bytes != nullptr) unmap_view(&mapped);
        std::vector<uint8_t>().swap(owned);
        std::vector<uint8_t>().swap(packed);
    }
};

// Reads or maps a whole regular file; `error` says why not. `expected_size`
// is the size the listing saw: a small file is read to its end, whatever its
// size now, without asking for it again.
bool load_file(const std::string& path, uint64_t expected_size, entry_work& work,
               pack_error& error) {
    host_file file;
    if (!open_for_reading(path.c_str(), &file)) {
        error = host_error(pack_error_code::cannot_read, path);
        return false;
    }
    uint64_t size = expected_size;
    if (expected_size >= MAP_THRESHOLD && !query_file_size(file, &size)) {
        error = host_error(pack_error_code::cannot_read, path);
        close_file(file);
        return false;
    }
    if (size >= ARCHIVE_SIZE_LIMIT) {
        error = path_error(pack_error_code::file_too_large, path);
        close_file(file);
        return false;
    }
    if (size >= MAP_THRESHOLD && map_open_file(file, size, map_paging::sequential, &work.mapped)) {
        work.size = size;
        close_file(file);
        return true;
    }
    std::vector<uint8_t>& content = work.owned;
    // One byte of room more than expected notices a file that grew.
    content.resize(size_t(size) + 1);
    size_t have = 0;
    for (;;) {
        if (have == content.size()) content.resize(have + 1 + have / 2);
        size_t n = 0;
        if (!read_some(file, content.data() + have, content.size() - have, &n)) {
            error = host_error(pack_error_code::cannot_read, path);
            close_file(file);
            return false;
        }
        if (n == 0) break;
        have += n;
        if (have >= ARCHIVE_SIZE_LIMIT) {
            error = path_error(pack_error_code::file_too_large, path);
            close_file(file);
            return false;
        }
    }
    close_file(file);
    content.resize(have);
    work.size = have;
    return true;
}

// Whether the file at `path` now holds exactly `content`; false on any
// failure to read it.
bool file_equals(const std::string& path, std::span<const uint8_t> content) {
    host_file file;
    if (!open_for_reading(path.c_str(), &file)) return false;
    std::vector<uint8_t> piece(std::min(content.size() + 1, COMPARE_PIECE));
    size_t at = 0;
    bool equal = true;
    for (;;) {
        size_t n = 0;
        if (!read_some(file, piece.data(), piece.size(), &n)) {
            equal = false;
            break;
        }
        if (n == 0) break;
        if (n > content.size() - at || std::memcmp(piece.data(), content.data() + at, n) != 0) {
            equal = false;
            break;
        }
        at += n;
    }
    close_file(file);
    return equal && at == content.size();
}

// A hash that finds candidates for equal content; equality itself is checked
// byte by byte.
uint64_t content_hash(std::span<const uint8_t> content) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ content.size();
    size_t i = 0;
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, content.data() + i, 8);
        h = std::rotl((h ^ w) * 0xFF51AFD7ED558CCDull, 29);
    }
    for (; i < content.size(); ++i) h = std::rotl((h ^ content[i]) * 0xC4CEB9FE1A85EC53ull, 29);
    return h ^ (h >> 32);
}

// The worker's part of an entry: its crc, and its stream when that is
// smaller than the content. A compressed entry must not have both lengths
// equal, and this rule keeps it so.
void pack_entry(entry_work& work, const pack_options& options) {
    const std::span<const uint8_t> content = work.content();
    work.crc = crc32_ieee(content);
    work.packing_done = true;
    if (options.store || content.empty()) return;
    encode_stream_if_smaller(content, options.encode, work.packed);
}

// A fixed set of threads that read, hash and compress the entries handed to
// them, in batches and in any order; the writer waits for each entry in turn
// and so writes the same archive whatever the number of threads.
class worker_pool {
  public:
    worker_pool(uint32_t threads, const pack_options& options) : options_(options) {
        for (uint32_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    }
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;
    ~worker_pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            jobs_.clear();
        }
        job_ready_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void submit(std::vector<entry_work*>& batch) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(batch));
        }
        batch.clear();
        job_ready_.notify_one();
    }
    // Waits until `work` is done or, when `or_idle`, until a worker has
    // nothing to do; true when `work` is done.
    bool wait_for(const entry_work& work, bool or_idle) {
        std::unique_lock lock(mutex_);
        job_done_.wait(lock, [&] { return work.done || (or_idle && starving_locked()); });
        return work.done;
    }
    // A worker waits for work: every batch handed over has been taken, and
    // not every worker is busy.
    bool starving() {
        std::lock_guard lock(mutex_);
        return starving_locked();
    }

  private:
    bool starving_locked() const { return jobs_.empty() && busy_ < threads_.size(); }

    void prepare(entry_work& work) {
        if (!load_file(work.file->path, work.expected_size, work, work.error)) return;
        if (options_.dedupe) {
            work.hash = content_hash(work.content());
            std::lock_guard lock(mutex_);
            const auto [it, added] = first_with_hash_.emplace(work.hash, work.index);
            if (!added && it->second > work.index) it->second = work.index;
            work.likely_copy = !added && it->second < work.index;
        }
        if (!work.likely_copy) pack_entry(work, options_);
    }

    void run() {
        for (;;) {
            std::vector<entry_work*> batch;
            {
                std::unique_lock lock(mutex_);
                job_ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                batch = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            for (entry_work* work : batch) prepare(*work);
            {
                std::lock_guard lock(mutex_);
                for (entry_work* work : batch) work->done = true;
                --busy_;
            }
            job_done_.notify_all();
        }
    }

    const pack_options& options_;
    std::mutex mutex_;
    std::condition_variable job_ready_;
    std::condition_variable job_done_;
    std::deque<std::vector<entry_work*>> jobs_;
    bool stopping_ = false;
    size_t busy_ = 0;                                      // workers with a batch in hand
    std::unordered_map<uint64_t, size_t> first_with_hash_; // lowest index read so far
    std::vector<std::thread> threads_;
};

// The archive's data as it is written, small pieces gathered into one buffer.
struct archive_output {
    host_file file;
    std::vector<uint8_t> gathered;
};

bool flush(archive_output& out) {
    const bool written = write_all(out.file, out.gathered.data(), out.gathered.size());
    out.gathered.clear();
    return written;
}

bool append(archive_output& out, std::span<const uint8_t> bytes) {
    if (out.gathered.size() + bytes.size() > WRITE_GATHER && !flush(out)) return false;
    if (bytes.size() >= WRITE_GATHER) return write_all(out.file, bytes.data(), bytes.size());
    out.gathered.insert(out.gathered.end(), bytes.begin(), bytes.end());
    return true;
}

struct temp_file {
    std::string path;
    host_file file;
    bool open = false;
};

bool make_temp_beside(const std::string& archive_path, temp_file& temp, pack_error& error) {
    if (!create_unique_file((archive_path + ".tmp-").c_str(), &temp.path, &temp.file)) {
        error = host_error(pack_error_code::cannot_create, archive_path);
        return false;
    }
    temp.open = true;
    remove_on_interrupt(temp.path.c_str(), temp.file);
    return true;
}

// Removes the temporary file; an interrupt from here on has nothing to remove.
void discard(temp_file& temp) {
    if (temp.open) close_file(temp.file);
    temp.open = false;
    remove_file(temp.path.c_str());
    remove_on_interrupt("", {});
}

std::vector<file_identity> identities_to_skip(const std::string& archive_path, host_file temp) {
    std::vector<file_identity> skip;
    file_identity identity;
    if (query_file_identity(temp, &identity)) skip.push_back(identity);
    path_info info;
    if (query_path(archive_path.c_str(), links::follow, &info)) skip.push_back(info.identity);
    return skip;
}

// The tree's files as the listing finds them. The listing runs in a thread of its
// own, so that the workers start on the first files while it goes on; or
// first, to its end, when the totals must be known before packing starts.
class tree_feed {
  public:
    tree_feed(const std::string& root, std::vector<file_identity> excluded, bool list_first)
        : root_(root), excluded_(std::move(excluded)) {
        if (list_first)
            list();
        else
            lister_ = std::thread([this] { list(); });
    }
    tree_feed(const tree_feed&) = delete;
    tree_feed& operator=(const tree_feed&) = delete;
    ~tree_feed() {
        {
            std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        if (lister_.joinable()) lister_.join();
    }

    // The file at `index`, once the listing has found it; nullptr when the listing
    // ended before it. Its address stays the same.
    const tree_file* at(size_t index) {
        std::unique_lock lock(mutex_);
        found_.wait(lock, [&] { return index < files_.size() || ended_; });
        return index < files_.size() ? &files_[index] : nullptr;
    }
    size_t found() {
        std::lock_guard lock(mutex_);
        return files_.size();
    }
    // Waits for the listing's end; what it found besides the files.
    const tree_listing& result() {
        std::unique_lock lock(mutex_);
        found_.wait(lock, [&] { return ended_; });
        return result_;
    }

  private:
    void list() {
        tree_listing result = list_tree(root_, excluded_, [this](tree_file&& file) {
            {
                std::lock_guard lock(mutex_);
                if (abandoned_) return false;
                files_.push_back(std::move(file));
            }
            found_.notify_all();
            return true;
        });
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
            ended_ = true;
        }
        found_.notify_all();
    }

    const std::string root_;
    const std::vector<file_identity> excluded_;
    std::mutex mutex_;
    std::condition_variable found_;
    std::deque<tree_file> files_; // appended to only: its elements never move
    tree_listing result_;
    bool ended_ = false;
    bool abandoned_ = false;
    std::thread lister_;
};

bool write_archive(host_file archive, const std::string& archive_path, tree_feed& feed,
                   const pack_options& options, pack_report& report) {
    pack_error& error = report.error;
    uint8_t header[CHUNK_HEADER_SIZE];
    // The length is patched once the data's length is known.
    write_chunk_header(header, {CHUNK_TYPE_DATA, 0});
    archive_output out{archive, {}};
    out.gathered.reserve(WRITE_GATHER);
    if (!append(out, header)) {
        error = host_error(pack_error_code::cannot_write, archive_path);
        return false;
    }
    // Progress tells the totals, so there the listing has ended already.
    pack_progress progress{0, 0, 0, 0, CHUNK_HEADER_SIZE};
    if (options.on_progress) {
        progress.files_total = feed.found();
        for (size_t i = 0; i < progress.files_total; ++i) progress.bytes_total += feed.at(i)->size;
    }

    uint64_t data_end = CHUNK_HEADER_SIZE;
    std::vector<uint8_t> table;
    std::vector<file_entry> entries;
    std::unordered_multimap<uint64_t, size_t> by_hash; // first entries with their content

    const uint32_t threads = std::max<uint32_t>(options.threads, 1);
    const size_t window_entries = WINDOW_ENTRIES_PER_THREAD * threads;
    const uint64_t window_bytes_max = WINDOW_BYTES_PER_THREAD * threads;
    std::deque<entry_work> window; // entries from `written` on, in order
    uint64_t window_bytes = 0;
    worker_pool pool(threads, options);
    std::vector<entry_work*> batch;
    uint64_t batch_bytes = 0;

    size_t next = 0;
    // Hands out the next entries: in bulk once the window has drained to
    // half, so that the workers get full batches, and always at least one. A
    // worker left idle, as behind one large file, gets one batch more even
    // past the window's bytes.
    auto refill = [&] {
        const bool starving = pool.starving();
        if (!window.empty() && !starving &&
            !(window.size() < window_entries / 2 && window_bytes < window_bytes_max / 2))
            return;
        bool past_bytes = starving;
        const size_t found = feed.found();
        while (next < found &&
               (window.empty() || (window.size() < window_entries &&
                                   (window_bytes < window_bytes_max || past_bytes)))) {
            entry_work& work = window.emplace_back();
            work.file = feed.at(next);
            work.index = next;
            work.expected_size = work.file->size;
            window_bytes += work.expected_size;
            batch.push_back(&work);
            batch_bytes += work.expected_size;
            ++next;
            if (batch.size() >= BATCH_ENTRIES || batch_bytes >= BATCH_BYTES) {
                pool.submit(batch);
                batch_bytes = 0;
                past_bytes = false;
            }
        }
        if (!batch.empty()) {
            pool.submit(batch);
            batch_bytes = 0;
        }
    };
    size_t written = 0;
    for (;; ++written) {
        refill();
        // All that the listing has found so far is written: wait for more.
        if (window.empty()) {
            if (feed.at(next) == nullptr) break;
            refill();
        }
        entry_work& work = window.front();
        // Woken early while a worker is idle and more can be handed out.
        while (!pool.wait_for(work, next < feed.found() && window.size() < window_entries))
            refill();
        const tree_file& file = *work.file;
        if (!name_fits(file.name)) {
            error = {pack_error_code::name_too_long, file.path, "", file.name.size()};
            return false;
        }
        if (work.error.code != pack_error_code::none) {
            error = work.error;
            return false;
        }
        int64_t shares = -1;
        if (options.dedupe) {
            const auto [first, last] = by_hash.equal_range(work.hash);
            for (auto it = first; it != last && shares < 0; ++it)
                if (file_equals(feed.at(it->second)->path, work.content()))
                    shares = int64_t(it->second);
            if (shares < 0) by_hash.emplace(work.hash, written);
        }
        // Equal hashes with unequal content: the worker left it undone.
        if (shares < 0 && !work.packing_done) pack_entry(work, options);
        file_entry entry;
        if (shares >= 0) {
            entry = entries[size_t(shares)];
            report.shared_files += 1;
            report.shared_bytes += work.size;
        } else {
            const std::span<const uint8_t> data =
                work.packed.empty() ? work.content() : std::span<const uint8_t>(work.packed);
            entry = {work.crc, uint32_t(data_end), uint32_t(work.size), uint32_t(data.size()), 0};
            const uint64_t archive_size = data_end + data.size() + CHUNK_HEADER_SIZE +
                                          table.size() + file_entry_size(file.name.size());
            if (archive_size >= ARCHIVE_SIZE_LIMIT) {
                error = path_error(pack_error_code::archive_too_large, file.path);
                return false;
            }
            if (!append(out, data)) {
                error = host_error(pack_error_code::cannot_write, archive_path);
                return false;
            }
            data_end += data.size();
        }
        if (data_end + CHUNK_HEADER_SIZE + table.size() + file_entry_size(file.name.size()) >=
            ARCHIVE_SIZE_LIMIT) {
            error = path_error(pack_error_code::archive_too_large, file.path);
            return false;
        }
        entries.push_back(entry);
        append_file_entry(table, entry, file.name);
        report.input_bytes += work.size;
        window_bytes -= work.expected_size;
        window.pop_front();
        if (options.on_progress) {
            progress.files_done = written + 1;
            progress.bytes_done = report.input_bytes;
            progress.archive_bytes = data_end;
            options.on_progress(progress);
        }
    }
    // A file table chunk holds at least one entry, so an empty tree gives an
    // archive of one empty data chunk.
    if (!table.empty()) {
        write_chunk_header(header, {CHUNK_TYPE_FILE_TABLE, uint32_t(table.size())});
        if (!append(out, header) || !append(out, table)) {
            error = host_error(pack_error_code::cannot_write, archive_path);
            return false;
        }
    }
    if (!flush(out)) {
        error = host_error(pack_error_code::cannot_write, archive_path);
        return false;
    }
    write_chunk_header(header, {CHUNK_TYPE_DATA, uint32_t(data_end - CHUNK_HEADER_SIZE)});
    if (!write_at(archive, 0, header, CHUNK_HEADER_SIZE)) {
        error = host_error(pack_error_code::cannot_write, archive_path);
        return false;
    }
    report.files = written;
    report.archive_bytes = data_end + (table.empty() ? 0 : CHUNK_HEADER_SIZE + table.size());
    return true;
}

} // namespace

pack_report pack_archive(const std::string& archive_path, const std::string& dir,
                         const pack_options& options) {
    pack_report report;
    temp_file temp;
    if (!make_temp_beside(archive_path, temp, report.error)) return report;
    tree_feed feed(dir, identities_to_skip(archive_path, temp.file),
                   static_cast<bool>(options.on_progress));
    const bool written = write_archive(temp.file, archive_path, feed, options, report);
    // A listing that fails ends the files it hands over, and its error comes
    // before any the packing met: the listing's failure is what needs fixing.
    const tree_listing& listed = feed.result();
    report.warnings = listed.warnings;
    if (listed.error.code != pack_error_code::none) {
        report.error = listed.error;
        discard(temp);
        return report;
    }
    if (!written) {
        discard(temp);
        return report;
    }
    // The data reaches the disk before the name does: after a crash the
    // archive is the old one or the whole new one.
    if (!sync_file(temp.file)) {
        report.error = host_error(pack_error_code::cannot_write, archive_path);
        discard(temp);
        return report;
    }
    temp.open = false;
    if (!close_file(temp.file)) {
        report.error = host_error(pack_error_code::cannot_write, archive_path);
        discard(temp);
        return report;
    }
    if (!replace_file(temp.path.c_str(), archive_path.c_str())) {
        report.error = host_error(pack_error_code::cannot_rename, archive_path);
        discard(temp);
    } else if (!sync_directory_of(archive_path.c_str())) {
        report.warnings.push_back(
            archive_path +
            ": renamed into place, but its directory could not be synced: " + last_error_text());
    }
    remove_on_interrupt("", {});
    return report;
}
