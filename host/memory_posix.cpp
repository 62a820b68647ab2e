// SPDX-License-Identifier: MIT
// Memory on POSIX: a file mapped read-only, the guard against the file
// shrinking under its view, and advice on how pages come in.
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host.h"
#include "host/posix_internal.h"

bool map_open_file(host_file file, uint64_t size, map_paging paging, file_view* view) {
    const int flags = paging == map_paging::populate ? MAP_PRIVATE | MAP_POPULATE : MAP_PRIVATE;
    void* const bytes = mmap(nullptr, size_t(size), PROT_READ, flags, descriptor_of(file), 0);
    if (bytes == MAP_FAILED) return false;
    if (paging == map_paging::sequential) madvise(bytes, size_t(size), MADV_SEQUENTIAL);
    if (paging == map_paging::on_demand) madvise(bytes, size_t(size), MADV_RANDOM);
    *view = {static_cast<const uint8_t*>(bytes), size, 0};
    return true;
}

void unmap_view(file_view* view) {
    munmap(const_cast<uint8_t*>(view->bytes), size_t(view->size));
    *view = file_view{};
}

map_result map_file(const char* path, uint64_t size_limit, map_paging paging, mapped_file* mapped) {
    // O_NONBLOCK keeps a FIFO from stalling the open; it is refused just below.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return map_result::failed;
    struct stat st;
    map_result result = map_result::failed;
    if (fstat(fd, &st) != 0)
        result = map_result::failed;
    else if (S_ISDIR(st.st_mode))
        result = map_result::directory;
    else if (!S_ISREG(st.st_mode))
        result = map_result::not_regular_file;
    else if (st.st_size <= 0)
        result = map_result::empty;
    else if (static_cast<uint64_t>(st.st_size) >= size_limit)
        result = map_result::too_large;
    else if (map_open_file(host_file_of(fd), uint64_t(st.st_size), paging, &mapped->view))
        result = map_result::mapped;
    if (result != map_result::mapped) {
        // The close must not take the place of the failed call's error.
        const int error = errno;
        close(fd);
        errno = error;
        return result;
    }
    mapped->file = host_file_of(fd);
    return result;
}

void unmap_file(mapped_file* mapped) {
    unmap_view(&mapped->view);
    close(descriptor_of(mapped->file));
    *mapped = mapped_file{};
}

namespace {

// The handler is put in place by the first guarded call of the process and
// the one before it given back by the last, so that guarded calls on
// separate threads (separate readers of the library) need no lock of their
// caller's. Each thread's view and place to jump back to are its own: a
// fault is taken on the thread that made it.
pthread_mutex_t handler_lock = PTHREAD_MUTEX_INITIALIZER;
int guarded_calls = 0;
struct sigaction handler_before;
thread_local sigjmp_buf map_fault_return;
thread_local const uint8_t* volatile guarded_first = nullptr;
thread_local const uint8_t* volatile guarded_end = nullptr;

extern "C" void on_map_fault(int signal_number, siginfo_t* info, void*) {
    const uint8_t* const at = static_cast<const uint8_t*>(info->si_addr);
    // Only a fault of the kernel's making (not a signal sent by someone) at
    // an address inside the view is the file having shrunk.
    const bool sent = info->si_code <= 0;
    if (!sent && guarded_first != nullptr && at >= guarded_first && at < guarded_end)
        siglongjmp(map_fault_return, 1);
    // Anything else goes to the handler there was before, as if this one had
    // never been: a fault happens again as this handler returns, and a signal
    // that was sent is sent again, to be taken once this one returns.
    sigaction(signal_number, &handler_before, nullptr);
    if (sent) raise(signal_number);
}

// Puts the handler in place for one more guarded call; false when it could
// not be.
bool hold_handler() {
    pthread_mutex_lock(&handler_lock);
    bool held = true;
    if (guarded_calls == 0) {
        struct sigaction action {};
        action.sa_sigaction = on_map_fault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        held = sigaction(SIGBUS, &action, &handler_before) == 0;
    }
    if (held) ++guarded_calls;
    pthread_mutex_unlock(&handler_lock);
    return held;
}

void release_handler() {
    pthread_mutex_lock(&handler_lock);
    if (--guarded_calls == 0) sigaction(SIGBUS, &handler_before, nullptr);
    pthread_mutex_unlock(&handler_lock);
}

} // namespace

bool run_catching_map_faults(void (*fn)(void* context), void* context, const file_view& view) {
    if (!hold_handler()) {
        fn(context);
        return true;
    }
    bool finished = false;
    // The signal mask is saved with the place, so that the jump unblocks
    // SIGBUS again, which the handler runs with blocked.
    if (sigsetjmp(map_fault_return, 1) == 0) {
        guarded_first = view.bytes;
        guarded_end = view.bytes + view.size;
        fn(context);
        finished = true;
    }
    guarded_first = nullptr;
    guarded_end = nullptr;
    release_handler();
    return finished;
}

void advise_huge_pages(void* p, size_t n) {
    constexpr uintptr_t HUGE_PAGE_SIZE = uintptr_t{2} << 20;
    const uintptr_t first =
        (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE_SIZE - 1) & ~(HUGE_PAGE_SIZE - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n) & ~(HUGE_PAGE_SIZE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void prefault_for_writing(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    if (n == 0) return;
    // The pages holding the range's first and last bytes belong to the same
    // mapping as the range, so widening it to whole pages stays inside it.
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}
