// SPDX-License-Identifier: MIT
// unchunk takes no options, so it cannot print its version; the version is
// kept in the binary instead, where `strings unchunk | grep '^unchunk '` finds it.

[[gnu::used]] extern const char UNCHUNK_VERSION_MARK[] = "unchunk " UNCHUNK_VERSION;
