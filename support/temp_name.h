// Names of temporary files in the directory named by ZIRVOTMP (else "\tmp").
#pragma once

#include <cstddef>

// Room for the longest name: 17 bytes of directory, a separator, "pl", a
// process identifier of up to 10 digits, a dot, a counter of up to 6
// characters and the terminator.
inline constexpr std::size_t temp_name_size = 40;

// Writes "%s%cpl%.5d.%d" (directory, backslash, process identifier, counter)
// into buffer, truncated to size bytes with a terminator; the counter goes up
// by one for every call.
void make_temp_name(char* buffer, std::size_t size = temp_name_size);
