// Colon-separated lists of directories that may name environment variables
// ("$DBPATH:"), walked one element at a time.
#pragma once

#include <cstddef>

inline constexpr char path_list_separator = ':';
inline constexpr std::size_t path_result_size = 1024;

// The path of name in the next element of list (from the start when list is
// given, else after the previous element): a pointer to path_result, valid
// until the next call; "" for an element to skip (a variable that is not set,
// or a path that would not fit); nullptr when the list is used up.
const char* next_path_element(const char* list, const char* name);
// Opens the first path along list that opens; a handle, or the last
// negative result (-1 when nothing was tried).
int open_on_path(const char* list, const char* name, int open_mode, int flags);
