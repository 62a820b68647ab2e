// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// A message as a terminal may be given it: each control character becomes
// '?' by the rule the extractor's listing follows (cli/terminal_text.h),
// so that a file name in a warning cannot move the cursor or send the
// terminal a command. The packer's messages name files, which are anyone's.
std::string terminal_safe_message(std::string_view text);
