// Splits the byte stream a client sends into messages: a header of
// "Name: value" lines ended by an empty line, whose Content-Length gives the
// size of the body that follows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest body the server accepts; past it the next header is looked for at once.
inline constexpr std::uint64_t max_body_length = 64ull << 20;
// The longest header kept while its end is awaited.
inline constexpr std::size_t max_header_length = 8192;

enum class framed_kind {
  message,     // body holds one message's bytes
  bad_header,  // a header without a usable Content-Length; detail says why
  too_large,   // a Content-Length past max_body_length; what follows is searched for the next header
};

struct framed_event {
  framed_kind kind = framed_kind::message;
  std::string body;    // the message body (framed_kind::message only)
  std::string detail;  // what was wrong (the other kinds)
};

enum class reader_state { header, body, resyncing };

// The reader's progress between reads; starts reading a header.
struct message_reader {
  reader_state state = reader_state::header;
  std::string pending;              // bytes read and not yet taken: a header, or what follows a body
  std::string body;                 // the body being read, with room for all of it
  std::uint64_t remaining = 0;      // body bytes still to read
};

// Appends to events every message or fault completed by bytes; keeps the
// rest in reader for the next call. Holds one accepted body at most, and
// beside it no more than max_header_length and the bytes of one call.
void feed_bytes(message_reader& reader, std::string_view bytes, std::vector<framed_event>& events);

// The deepest nesting of arrays and objects a message may have; a deeper
// one is refused before it is parsed, as its copies recurse once per level.
inline constexpr std::size_t max_nesting_depth = 512;

// Returns whether body, read as JSON text, opens more than limit arrays or
// objects inside one another (strings are skipped; the text need not be valid).
bool nests_deeper_than(std::string_view body, std::size_t limit);
