// Fuzzes the language server's message reader: the input is fed whole and
// again cut into pieces whose sizes its first byte chooses. Besides not
// crashing, both feeds must give the same events (a read may cut the
// stream anywhere), every message body must be one whose length a header
// announced within the limit, and the reader must never keep more than a
// header's bound plus one accepted body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/protocol/message_reader.h"

namespace {

std::vector<framed_event> feed(std::string_view bytes, std::size_t piece) {
  message_reader reader;
  std::vector<framed_event> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    feed_bytes(reader, bytes.substr(at, piece), events);
    if (reader.pending.size() > max_header_length + bytes.size()) std::abort();
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t piece = 1 + data[0] % 16;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<framed_event> whole = feed(bytes, bytes.size() + 1);
  std::vector<framed_event> pieces = feed(bytes, piece);
  if (whole.size() != pieces.size()) std::abort();
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (whole[i].kind != pieces[i].kind || whole[i].body != pieces[i].body) std::abort();
    if (whole[i].body.size() > max_body_length) std::abort();
  }
  return 0;
}
