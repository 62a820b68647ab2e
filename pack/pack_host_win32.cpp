// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cassert>
#include <cstdio>

#include "common/win32_file.h"
#include "pack/pack_host.h"

namespace {

// ReadFile takes a DWORD count; a bounded request also keeps one call short.
constexpr size_t READ_REQUEST_MAX = size_t{1} << 20;

path_info info_of(const BY_HANDLE_FILE_INFORMATION& file, DWORD file_type) {
    path_type type = path_type::other;
    // Symbolic links, junctions and every other reparse point are passed over
    // as symbolic links are on POSIX: what they lead to is not in the tree.
    if ((file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        type = path_type::symbolic_link;
    else if ((file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        type = path_type::directory;
    else if (file_type == FILE_TYPE_DISK)
        type = path_type::regular_file;
    return {type,
            {file.dwVolumeSerialNumber,
             (uint64_t{file.nFileIndexHigh} << 32) | uint64_t{file.nFileIndexLow}},
            (uint64_t{file.nFileSizeHigh} << 32) | uint64_t{file.nFileSizeLow}};
}

// Opens `path` only to ask about it: no read or write access, so no other
// opener's sharing mode stands in the way, and FILE_FLAG_BACKUP_SEMANTICS
// lets a directory open too.
bool query(const std::string& path, DWORD flags, path_info& info) {
    const HANDLE handle = CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION file;
    const bool got = GetFileInformationByHandle(handle, &file) != 0;
    const DWORD error = GetLastError();
    if (got) info = info_of(file, GetFileType(handle));
    CloseHandle(handle);
    SetLastError(error);
    return got;
}

// A suffix that differs from one call to the next and from one process to
// the next; CREATE_NEW, not the suffix, keeps the file exclusive.
std::string unique_suffix(unsigned attempt) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    uint64_t x = uint64_t(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32) ^ attempt;
    // One round of a 64-bit mixer spreads the counter's low bits over all.
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(x & 0xFFFFFFFFu));
    return text;
}

} // namespace

std::string last_error_text() {
    const DWORD error = GetLastError();
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, error, 0, text, sizeof text, nullptr);
    if (length == 0) return "error " + std::to_string(error);
    // The system's messages end with a line break and often a full stop.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        --length;
    return std::string(text, length);
}

bool query_path(const std::string& path, path_info& info) {
    return query(path, 0, info);
}

bool query_path_itself(const std::string& path, path_info& info) {
    return query(path, FILE_FLAG_OPEN_REPARSE_POINT, info);
}

bool list_directory(const std::string& path, std::vector<std::string>& names) {
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    SetLastError(error);
    return error == ERROR_NO_MORE_FILES;
}

bool open_for_reading(const std::string& path, host_file& file) {
    const HANDLE handle =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    file = host_file_of(handle);
    return true;
}

bool query_file_size(host_file file, uint64_t& size) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(handle_of(file), &s)) return false;
    size = uint64_t(s.QuadPart);
    return true;
}

bool query_file_identity(host_file file, file_identity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle_of(file), &info)) return false;
    identity = info_of(info, FILE_TYPE_DISK).identity;
    return true;
}

bool read_some(host_file file, uint8_t* bytes, size_t count, size_t& got) {
    DWORD n = 0;
    if (!ReadFile(handle_of(file), bytes, DWORD(std::min(count, READ_REQUEST_MAX)), &n, nullptr))
        return false;
    got = n;
    return true;
}

bool create_unique_file(const std::string& prefix, std::string& path, host_file& file) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = prefix + unique_suffix(attempt);
        // FILE_READ_ATTRIBUTES for the file's identity, which the packer asks.
        const HANDLE handle =
            CreateFileA(candidate.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            path = candidate;
            file = host_file_of(handle);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

bool write_at(host_file file, uint64_t offset, const uint8_t* bytes, size_t count) {
    // A positioned write moves a synchronous handle's file position, which
    // pwrite leaves alone; it is put back so that later writes append.
    assert(count <= MAXDWORD);
    const HANDLE handle = handle_of(file);
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) return false;
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD written = 0;
    const bool ok = WriteFile(handle, bytes, DWORD(count), &written, &at) && written == count;
    const DWORD error = GetLastError();
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) return false;
    SetLastError(error);
    return ok;
}

bool replace_file(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void remove_file(const std::string& path) {
    DeleteFileA(path.c_str());
}

bool map_for_reading(host_file file, uint64_t size, const uint8_t*& bytes) {
    const HANDLE mapping =
        CreateFileMappingA(handle_of(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, SIZE_T(size));
    const DWORD error = GetLastError();
    // The view keeps the mapping alive.
    CloseHandle(mapping);
    SetLastError(error);
    if (view == nullptr) return false;
    bytes = static_cast<const uint8_t*>(view);
    return true;
}

void unmap(const uint8_t* bytes, uint64_t) {
    UnmapViewOfFile(bytes);
}

bool sync_file(host_file file) {
    return FlushFileBuffers(handle_of(file)) != 0;
}

bool sync_directory_of(const std::string&) {
    // NTFS makes a rename durable with the file system's own log; a
    // directory cannot be flushed as a file can.
    return true;
}

namespace {

// The console runs the handler on a thread of its own; the path and file are
// set before the handler is installed and then only read.
std::string interrupt_path;
HANDLE interrupt_file = INVALID_HANDLE_VALUE;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (!interrupt_path.empty()) {
        // An open file cannot be deleted unless it was opened to allow that.
        CloseHandle(interrupt_file);
        DeleteFileA(interrupt_path.c_str());
    }
    ExitProcess(event == CTRL_C_EVENT ? 130 : 143);
}

} // namespace

void remove_on_interrupt(const std::string& path, host_file file) {
    interrupt_path = path;
    interrupt_file = handle_of(file);
    static bool installed = false;
    if (!installed) installed = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

bool standard_error_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

uint32_t terminal_columns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 80;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? uint32_t(columns) : 80;
}

void write_to_standard_error(const std::string& text) {
    write_all(host_file_of(GetStdHandle(STD_ERROR_HANDLE)),
              reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
