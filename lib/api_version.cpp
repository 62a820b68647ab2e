// SPDX-License-Identifier: MIT
#include "unchunk.h"

// The header a caller compiled against may be older than the library: the
// library tells its own version, from the same one place the programs take
// theirs.
unsigned unchunk_version_number(void) {
    return UNCHUNK_VERSION_NUMBER;
}

const char* unchunk_version_string(void) {
    return UNCHUNK_VERSION;
}
