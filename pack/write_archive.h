// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "host/host.h"
#include "pack/pack_archive.h"
#include "pack/tree_feed.h"

// Writes the archive of the files `feed` hands over to `archive`, open and
// empty, through pack/archive_assembly.h: the data chunk as the entries
// come, each entry's data in the listing's order, then the file table, then
// the data chunk's length patched into its header. Fills `report` but for
// the warnings; on failure its error says why, naming the file at fault, or
// `archive_path` for the archive's own write errors.
bool write_archive(host_file archive, const std::string& archive_path, tree_feed& feed,
                   const pack_options& options, pack_report* report);
