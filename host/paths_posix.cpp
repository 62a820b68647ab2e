// SPDX-License-Identifier: MIT
// How the POSIX host names files and reads paths: its naming rules, the
// arguments as bytes and as text and a name's key.
#include <cstdlib>
#include <cstring>

#include "host/host.h"

const host_system HOST_SYSTEM = host_system::posix;
// Only the name's backslashes split it; a '/' in it is passed to the file
// system as it stands.
const char HOST_SEPARATOR = '/';
const bool HOST_SPLITS_NAMES_AT_SLASH = false;

// A path is bytes here, and UTF-8 text is bytes too.
void set_path_text(path_text) {}

// The arguments are the bytes the calls take.
char** arguments_in_code_page(int*, char** argv, int* unheld) {
    *unheld = -1;
    return argv;
}

char** arguments_as_utf8(int argc, char** argv) {
    char** const text = static_cast<char**>(std::calloc(size_t(argc) + 1, sizeof(char*)));
    for (int i = 0; text != nullptr && i < argc; ++i)
        if ((text[i] = strdup(argv[i])) == nullptr) {
            free_arguments(text, argc);
            return nullptr;
        }
    return text;
}

// Names here are told apart byte by byte.
bool file_system_key(const char* name, char* key, size_t capacity) {
    const size_t length = std::strlen(name);
    if (length >= capacity) return false;
    std::memcpy(key, name, length + 1);
    return true;
}
