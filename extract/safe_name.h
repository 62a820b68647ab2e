#pragma once

// False for a name that could lead out of the current directory: one that
// begins with '/' or '\', one that begins with a drive prefix (a letter and a
// colon), or one with a component equal to ".." when split at both '/' and '\'.
bool is_safe_name(const char* name);
