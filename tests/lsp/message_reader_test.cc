// The framing of the client's byte stream, fed as reads would deliver it.
#include <gtest/gtest.h>

#include "lsp/protocol/message_reader.h"

namespace {

std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::vector<framed_event> feed_in_pieces(const std::string& bytes, std::size_t piece) {
  message_reader reader;
  std::vector<framed_event> events;
  for (std::size_t at = 0; at < bytes.size(); at += piece) feed_bytes(reader, std::string_view(bytes).substr(at, piece), events);
  return events;
}

std::string describe(const std::vector<framed_event>& events) {
  std::string text;
  for (const framed_event& event : events)
    text += event.kind == framed_kind::message ? "M(" + event.body + ")" : event.kind == framed_kind::bad_header ? "H" : "L";
  return text;
}

}  // namespace

// The same stream gives the same messages however the reads cut it: in a
// header, between CR and LF, in a body, between messages.
TEST(MessageReader, MessagesComeOutWhole) {
  struct row {
    const char* name;
    std::string bytes;
    std::string events;
  };
  const row rows[] = {
      {"one message", framed("{}"), "M({})"},
      {"two in a row", framed("[1]") + framed("[2]"), "M([1])M([2])"},
      {"an empty body", framed(""), "M()"},
      {"other header fields", "Content-Type: application/vscode-jsonrpc\r\ncontent-length: 2\r\n\r\n{}", "M({})"},
      {"LF line ends", "Content-Length: 2\n\n{}", "M({})"},
      {"line ends between messages", framed("1") + "\r\n" + framed("2"), "M(1)M(2)"},
      {"a body holding a header", framed(framed("x")), "M(" + framed("x") + ")"},
      // After a header without a usable length the reader takes up the next Content-Length.
      {"no length, then a message", "X-A: 1\r\n\r\n{}" + framed("ok"), "HM(ok)"},
      {"a bad length, then a message", "Content-Length: 1x\r\n\r\n" + framed("ok"), "HM(ok)"},
      {"a line without a colon", "nonsense\r\n\r\n" + framed("ok"), "HM(ok)"},
      {"a length with a blank after it", "Content-Length: 2 \r\n\r\n{}", "M({})"},
      {"a length past the limit", "Content-Length: 67108865\r\n\r\n", "L"},
      // A framing fault costs only the broken message.
      {"a length past the limit whose body never comes", "Content-Length: 99999999999999\r\n\r\n" + framed("ok"),
       "LM(ok)"},
      {"a body longer than its length", "Content-Length: 2\r\n\r\n{}}}" + framed("ok"), "M({})HM(ok)"},
      {"a body that mentions the field, after a bad header",
       "X-A: 1\r\n\r\n{\"text\": \"Content-Length: 5\"}" + framed("ok"), "HM(ok)"},
      {"the field without a number, then a message", "Content-Length:\r\n\r\n" + framed("ok"), "HM(ok)"},
      {"a length past any number", "Content-Length: 99999999999999999999\r\n\r\n" + framed("x"), "HM(x)"},
  };
  for (const row& r : rows) {
    for (std::size_t piece : {r.bytes.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(r.name) + ", pieces of " + std::to_string(piece));
      EXPECT_EQ(describe(feed_in_pieces(r.bytes, piece)), r.events);
    }
  }
}

// An endless header is cut off at its bound, and the reader still finds the message after it.
TEST(MessageReader, AnEndlessHeaderIsRefusedAtItsBound) {
  message_reader reader;
  std::vector<framed_event> events;
  for (int i = 0; i < 100; ++i) feed_bytes(reader, std::string(1000, 'h'), events);
  EXPECT_LE(reader.pending.size(), max_header_length);
  feed_bytes(reader, framed("ok"), events);
  EXPECT_EQ(describe(events), "HM(ok)");
}

// A body past the limit is searched for the next header without being stored, and the message after it is read.
TEST(MessageReader, ATooLargeBodyIsSkippedWithoutBeingKept) {
  message_reader reader;
  std::vector<framed_event> events;
  const std::uint64_t length = max_body_length + 10;
  feed_bytes(reader, "Content-Length: " + std::to_string(length) + "\r\n\r\n", events);
  const std::string chunk(1 << 16, 'b');
  std::uint64_t sent = 0;
  for (; sent + chunk.size() <= length; sent += chunk.size()) {
    feed_bytes(reader, chunk, events);
    ASSERT_LT(reader.pending.size(), chunk.size());
  }
  feed_bytes(reader, std::string(length - sent, 'b') + framed("after"), events);
  EXPECT_EQ(describe(events), "LM(after)");
}

// A body of megabytes, read 64 KiB at a time with the next message's header
// in its last read, comes out whole in a string of its own size, and the
// reader keeps no buffer of that size afterwards: gathered in the pending
// bytes and copied out, it left a buffer of twice the body held for good.
TEST(MessageReader, ALargeBodyLeavesNoBufferBehind) {
  const std::string body = "{\"text\":\"" + std::string(5 << 20, 'x') + "\"}";
  const std::string bytes = framed(body) + framed("next");
  message_reader reader;
  std::vector<framed_event> events;
  for (std::size_t at = 0; at < bytes.size(); at += 1 << 16)
    feed_bytes(reader, std::string_view(bytes).substr(at, 1 << 16), events);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].body == body);
  EXPECT_LT(events[0].body.capacity(), body.size() + body.size() / 16);
  EXPECT_EQ(events[1].body, "next");
  EXPECT_LT(reader.pending.capacity() + reader.body.capacity(), std::size_t{1} << 20);
}

// Nesting is counted on the raw bytes, outside strings, before any parse.
TEST(MessageReader, NestingIsCountedOutsideStrings) {
  struct row {
    const char* body;
    std::size_t limit;
    bool deeper;
  };
  const row rows[] = {
      {"[[]]", 2, false},
      {"[[]]", 1, true},
      {"{\"a\": [{}], \"b\": [{}]}", 3, false},
      {"{\"a\": [{}]}", 2, true},
      {"\"[[[[\"", 0, false},
      {"[\"\\\"[[[\"]", 1, false},  // an escaped quote does not end the string
      {"]]][[", 2, false},             // closers before any opener count for nothing
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    EXPECT_EQ(nests_deeper_than(r.body, r.limit), r.deeper);
  }
}
