// Reading a header again: the first buffer of a header of definitions,
// kept with its definitions from one source to the next.
#pragma once

#include <cstddef>

// True when the file about to be scanned is included while nothing is
// defined: most likely the header of definitions that every source of a
// tree includes first. Such a file is kept open after its close, and its
// first buffer may be one the store keeps the definitions of.
bool is_first_header_include();

// At the first buffer of a file included while nothing is defined: true
// when its size bytes are those of the header whose definitions the store
// keeps, which are then in force as if the bytes had been scanned.
bool reuse_header(const unsigned char* bytes, std::size_t size);

// At the end of the first buffer of a file included while nothing was
// defined, when all its size bytes were define lines read in one pass and
// ended by LFs: keeps a copy of them, and tells the store that the
// definitions so far are the ones they make.
void remember_header(const unsigned char* bytes, std::size_t size);

// Forgets the header kept so far (forget_store_file).
void forget_kept_header();
