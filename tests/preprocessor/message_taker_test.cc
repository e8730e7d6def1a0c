// Messages handed to a message taker instead of the standard streams: each
// comes once, as its kind and its text without the LF, marked as a warning
// or not, with the place and line it names, or none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preprocessor/diagnostics.h"
#include "preprocessor/source_place.h"

namespace {

struct taken_message {
  message_kind kind;
  std::string text;
  bool warning;
  const source_place* place;
  long line;
  bool operator==(const taken_message&) const = default;
};

void PrintTo(const taken_message& m, std::ostream* os) {
  *os << static_cast<int>(m.kind) << " \"" << m.text << "\" " << (m.warning ? "warning" : "error") << " at " << m.place << ':' << m.line;
}

std::vector<taken_message> taken;

void take_message(message_kind kind, const char* text, bool warning, const source_place* place, long line) {
  taken.push_back({kind, text, warning, place, line});
}

// A taker and warnings on for one test; afterwards neither, and no warning
// remembered as given.
class MessageTaker : public testing::Test {
 protected:
  void SetUp() override {
    taken.clear();
    before_ = set_message_taker(take_message);
    diagnostics.warnings = true;
  }
  void TearDown() override {
    set_message_taker(before_);
    diagnostics = {};
    forget_warnings_given();
  }

 private:
  message_taker before_ = nullptr;
};

// A message that names a place is an error of that place's message line; one
// given while no file is scanned (the store's records failing to go out
// after a source's scan) names none and is an error all the same, as is one
// that never names a place; a warning is one, given once for its line.
TEST_F(MessageTaker, GetsEachMessageAsAnErrorOrAWarningWithItsPlace) {
  source_place place{.file_name = "s.c", .message_line = 7};
  located_printf(message_kind::store_failed, dos_standard_output(), "temp file write error\n");
  unplaced_printf(message_kind::output_write_failed, dos_standard_output(), "cannot write %s\n", "s.p");
  {
    const place_scope scope(place);
    located_printf(message_kind::include_not_found, dos_standard_output(), "cannot open %s\n", "i.h");
    warn_at(message_kind::not_a_directive, place, 3, "%s is no directive", "$if");
    warn_at(message_kind::not_a_directive, place, 3, "%s is no directive", "$if");
  }
  const std::vector<taken_message> expected = {
      {message_kind::store_failed, "temp file write error", false, nullptr, 0},
      {message_kind::output_write_failed, "cannot write s.p", false, nullptr, 0},
      {message_kind::include_not_found, "cannot open i.h", false, &place, 7},
      {message_kind::not_a_directive, "$if is no directive", true, &place, 3},
  };
  EXPECT_EQ(taken, expected);
}

}  // namespace
