// Sources of a tree often begin by including one header of definitions.
// Scanning that header from an empty index always leaves the same state,
// so when a source read it as its first include and defined nothing else,
// the store keeps its definitions after the source (finish_macro_index),
// and the next source that includes a file with the same first buffer while
// nothing is defined takes them up again instead of scanning that buffer.
//
// The bytes are compared, not the file's name or time: whatever file the
// include opens, with whatever contents now, is read as always, and only a
// first buffer equal byte for byte to the kept one is passed over; the scan
// goes on after it (usually to the end of the file) as it would have. A
// buffer qualifies only when it is define lines alone from its first byte,
// each read in one pass and ended by an LF (the scanner checks that): such
// a buffer writes nothing, includes nothing, leaves the scan at the start of
// a line with no token under way, and its definitions depend on nothing but
// its bytes. Line counts and warnings need the scan, so with
// ZPP_DIAGNOSTICS set no header is reused.
#include "preprocessor/header_reuse.h"

#include <array>
#include <cstring>

#include "platform/stream.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_state.h"
#include "preprocessor/source_place.h"

namespace {

// The first buffer of the header whose definitions the store keeps: at
// most the bytes of one read, and a CR held from the read before.
std::array<unsigned char, stream_read_size + 1> header_bytes;
std::size_t header_size = 0;

}  // namespace

bool is_first_header_include() { return current_place != nullptr && next_record == 1; }

bool reuse_header(const unsigned char* bytes, std::size_t size) {
  return header_definitions_kept() && size == header_size && std::memcmp(bytes, header_bytes.data(), size) == 0 &&
         restore_header_definitions();
}

void remember_header(const unsigned char* bytes, std::size_t size) {
  if (size > header_bytes.size()) return;
  std::memcpy(header_bytes.data(), bytes, size);
  header_size = size;
  mark_header_definitions();
}

void forget_kept_header() { header_size = 0; }
