// The text of a message the server writes: the library's own dump, with
// each number list written as the array it stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "lsp/protocol/message_text.h"

using nlohmann::json;

namespace {

// The message with every number list made from numbers, and the same with
// a plain array there: their texts must be one.
using list_maker = json (*)(const std::vector<std::uint32_t>&);

struct row {
  const char* name;
  json (*made)(list_maker list);
};

json as_array(const std::vector<std::uint32_t>& numbers) { return numbers; }

}  // namespace

TEST(MessageText, ANumberListIsWrittenAsTheArrayItStandsFor) {
  const row rows[] = {
      // a tokens answer, keys before and after "data" in sorted order
      {"answer", [](list_maker list) -> json {
         return {{"jsonrpc", "2.0"}, {"id", 7}, {"result", {{"resultId", "3"}, {"data", list({0, 1, 5, 4294967295u, 10, 0})}}}};
       }},
      {"empty list", [](list_maker list) -> json { return {{"id", "x"}, {"result", {{"data", list({})}}}}; }},
      // a delta's edits: lists inside objects inside an array, beside other members
      {"in an array", [](list_maker list) -> json {
         return {{"result", {{"edits", json::array({{{"start", 5}, {"deleteCount", 0}, {"data", list({2, 3})}},
                                                   {{"data", list({})}, {"start", 9}}})}}}};
       }},
      // keys and strings the writer must escape as the library does, and a byte that is not UTF-8
      {"escapes", [](list_maker list) -> json {
         return {{"a\"b\\c\n", "\x01\xff\xc3\xa9"}, {"data", list({1})}, {"z", {nullptr, true, 1.5, -3}}};
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string expected = r.made(as_array).dump(-1, ' ', false, json::error_handler_t::replace);
    EXPECT_EQ(message_text(r.made(number_list)), expected);
  }
}

// A message without a number list is the library's text, unchanged.
TEST(MessageText, AMessageWithoutAListIsTheLibrarysText) {
  const json message = {{"method", "textDocument/publishDiagnostics"},
                        {"params", {{"uri", "file:///a\xff.c"}, {"diagnostics", json::array({{{"line", 1}}, 2, "x"})}}}};
  EXPECT_EQ(message_text(message), message.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The numbers read back from a list are those it was made of, as they are
// from an array a client sent.
TEST(MessageText, ANumberListReadsBackItsNumbers) {
  const std::vector<std::uint32_t> numbers = {0, 7, std::numeric_limits<std::uint32_t>::max(), 3};
  EXPECT_EQ(numbers_in(number_list(numbers)), numbers);
  EXPECT_EQ(numbers_in(json(numbers)), numbers);
  EXPECT_TRUE(numbers_in(number_list({})).empty());
}
