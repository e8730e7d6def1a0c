// The standard streams of a program that talks a byte protocol on them (the
// language server), and its quick end.
//
// Both streams are binary: a length in a header counts bytes, and Windows
// would otherwise turn LF into CR LF on the way out and CR LF into LF on the
// way in. Standard input is read beneath the handle table, so a thread of
// its own can wait on it while the program's runs use the table.
#pragma once

#include <cstddef>

// Puts standard input and output in binary mode (nothing to do on POSIX).
void dos_use_binary_standard_streams();

// Reads what one read of standard input gives, as soon as any byte is there
// (a buffered stream would wait to fill its buffer); returns the count, or 0
// at its end or when it cannot be read. Interrupted reads are retried.
std::size_t dos_read_standard_input(char* buffer, std::size_t size);

// Flushes the C streams and ends the process with status, without static
// destructors or exit handlers: a thread blocked in a read of standard input
// cannot be stopped portably, and must not see the program's state torn
// down beneath it.
[[noreturn]] void dos_end_process_now(int status);
