/* SPDX-License-Identifier: MIT */
/* A C99 caller of the installed libunchunk: the header compiles as C99 with
 * every warning an error, and the library it links answers as the header
 * says. scripts/package.sh builds it against an installed tree, through
 * pkg-config and through find_package(unchunk), shared and static.
 *
 * It calls what the library holds today: the version and the words for each
 * status. The reading, extracting and writing calls join it as they land. */
#include <stdio.h>
#include <string.h>

#include "unchunk.h"

static int failures = 0;

static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "c_api_test: %s\n", what);
        ++failures;
    }
}

int main(void) {
    static const int codes[] = {
        UNCHUNK_OK,
        UNCHUNK_END,
        UNCHUNK_E_ARGUMENT,
        UNCHUNK_E_MEMORY,
        UNCHUNK_E_HOST,
        UNCHUNK_E_NOT_ARCHIVE,
        UNCHUNK_E_SHRANK,
        UNCHUNK_E_BUFFER,
        UNCHUNK_E_STOPPED,
        UNCHUNK_E_ENCODING,
        UNCHUNK_E_CHUNK_HEADER_CUT,
        UNCHUNK_E_CHUNK_PAST_END,
        UNCHUNK_E_EMPTY_FILE_TABLE,
        UNCHUNK_E_ENTRY_HEADER_CUT,
        UNCHUNK_E_NAME_TOO_LONG,
        UNCHUNK_E_NAME_PAST_CHUNK,
        UNCHUNK_E_DATA_OUTSIDE,
        UNCHUNK_E_DAMAGED_STREAM,
        UNCHUNK_E_SHORT_STREAM,
        UNCHUNK_E_CHECKSUM,
        UNCHUNK_E_NAME_UNDECODABLE,
        UNCHUNK_E_NAME_REFUSED,
        UNCHUNK_E_EXISTS,
        UNCHUNK_E_NO_SPACE,
        UNCHUNK_E_WRITE,
        UNCHUNK_E_ARCHIVE_TOO_LARGE,
        UNCHUNK_E_ENTRY_TOO_LARGE,
        UNCHUNK_E_NAME_TOO_LONG_TO_STORE,
        UNCHUNK_E_NAME_NOT_IN_ENCODING,
        UNCHUNK_E_BACKSLASH_TRAIL,
        UNCHUNK_E_TREE_MISMATCH,
        UNCHUNK_E_ORIGINAL_DAMAGED,
    };
    const char* unknown = unchunk_error_text(-1000);
    size_t i;

    /* The library this program runs with is the one whose header it was
     * compiled against. */
    expect(unchunk_version_number() == UNCHUNK_VERSION_NUMBER,
           "unchunk_version_number() is not the header's UNCHUNK_VERSION_NUMBER");
    expect(strcmp(unchunk_version_string(), UNCHUNK_VERSION_STRING) == 0,
           "unchunk_version_string() is not the header's UNCHUNK_VERSION_STRING");

    expect(unknown != NULL && strcmp(unknown, "unknown status") == 0,
           "a number that is no code is not \"unknown status\"");
    for (i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
        const char* text = unchunk_error_text(codes[i]);
        if (text == NULL || text[0] == '\0' || strcmp(text, "unknown status") == 0) {
            fprintf(stderr, "c_api_test: code %d has no words of its own\n", codes[i]);
            ++failures;
        }
    }

    if (failures != 0) {
        return 1;
    }
    printf("libunchunk %s: version and status texts as the header says\n",
           unchunk_version_string());
    return 0;
}
