// SPDX-License-Identifier: MIT
// What every host does alike with the arguments arguments_as_utf8 made.
#include <cstdlib>

#include "host/host.h"

void free_arguments(char** arguments, int argc) {
    for (int i = 0; arguments != nullptr && i < argc; ++i) std::free(arguments[i]);
    std::free(arguments);
}
