// The limits end to end: tokens of any length, the longest define name and
// value, 8000 definitions per file, long include names and paths, and the
// nesting depth that the 20 handles allow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_case.h"

namespace {

const std::string megabyte_word(1 << 20, 'w');
const std::string name_255(255, 'N');
const std::string value_63(63, 'v');
constexpr std::size_t longest_path = 4095;  // bytes of the longest path the system accepts

e2e_case scan(std::string name, std::string source, std::string expected) {
  return {.name = std::move(name), .files = {{"s.c", std::move(source)}}, .args = {"s.c"},
          .outputs = {{"s.p", crlf(expected)}}};
}

e2e_case fails(std::string name, std::string source, std::string out, std::string err) {
  return {.name = std::move(name), .files = {{"s.c", std::move(source)}}, .args = {"s.c"},
          .outputs = {{"s.p", std::nullopt}}, .out = std::move(out), .err = std::move(err), .status = 10};
}

std::string many_definitions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "$define m" + std::to_string(i) + " v" + std::to_string(i) + "\n";
  return text;
}

// Names of 17 to 80 bytes, each defined and then used again and again. Their
// first, middle and last bytes and their lengths vary, so that they spread
// over every entry of the store's memory of recent lookups, the last ones
// included; and ten more agree in all of these and in their first sixteen
// bytes, and differ only in the seventeenth.
e2e_case long_names_used_often() {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 1000; ++i) {
    const std::size_t length = 17 + i % 64;
    names.push_back(letters[i % 52] + std::string(length - 2, letters[i / 52 % 52]) + letters[i * 7 % 52]);
  }
  for (char differing = 'A'; differing <= 'J'; ++differing) {
    names.push_back("P" + std::string(15, 'm') + differing + std::string(22, 'm') + "z");
  }
  std::string source;
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) source += "$define " + names[i] + " v" + std::to_string(i) + "\n";
  for (int round = 0; round < 5; ++round) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const char* delimiter = i % 8 == 7 ? "\n" : " ";
      source += names[i] + delimiter;
      expected += "v" + std::to_string(i) + delimiter;
    }
  }
  return scan("LongNamesUsedOftenAreFoundRight", source, expected);
}

// s.c includes i1.h, which includes i2.h, and so on; i<depth>.h holds "deep".
e2e_case nesting(std::string name, int depth, int files) {
  e2e_case c{.name = std::move(name), .args = {"s.c"}};
  c.files.push_back({"s.c", "$include \"i1.h\"\n"});
  for (int level = 1; level <= files; ++level) {
    const std::string next = "i" + std::to_string(level + 1) + ".h";
    c.files.push_back({"i" + std::to_string(level) + ".h",
                       level == depth ? "deep\n" : "$include \"" + next + "\"\n"});
  }
  return c;
}

// a.c reads h.h first; then s.c includes i1.h, which includes i2.h, and
// so on, until i<depth - 1>.h includes h.h at the depth given.
e2e_case nesting_to_header(std::string name, int depth) {
  e2e_case c{.name = std::move(name), .args = {"a.c", "s.c"}, .out = "a.c\ns.c\n"};
  c.files = {{"h.h", "$define A 1\n"}, {"a.c", "$include \"h.h\"\nA\n"}, {"s.c", "$include \"i1.h\"\n"}};
  for (int level = 1; level < depth; ++level) {
    const std::string next = level + 1 == depth ? "h.h" : "i" + std::to_string(level + 1) + ".h";
    c.files.push_back({"i" + std::to_string(level) + ".h", "$include \"" + next + "\"\n"});
  }
  c.outputs = {{"a.p", crlf("\n1\n")}};
  return c;
}

std::vector<e2e_case> limit_cases() {
  std::vector<e2e_case> cases = {
      // Tokens longer than any name pass through whole.
      scan("AMegabyteIdentifierPassesThrough", "$define w 1\n" + megabyte_word + " w\n", megabyte_word + " 1\n"),
      scan("AMegabyteIdentifierEndsTheFile", megabyte_word, megabyte_word),
      scan("AMegabyteRunAfterABackslashPassesThrough", "\\" + megabyte_word + "\n", "\\" + megabyte_word + "\n"),
      scan("AMegabyteIdentifierInALiteralPassesThrough", "\"" + megabyte_word + "\"\n",
           "\"" + megabyte_word + "\"\n"),
      scan("AMegabyteKeywordWritesNothing", "$define" + megabyte_word + " A 1\nA\n", "1\n"),
      scan("ATokenLongerThanANameIsNeverReplaced", "$define " + name_255 + " x\n" + name_255 + "N\n",
           name_255 + "N\n"),

      // The longest name and value.
      scan("ANameOf255BytesIsReplaced", "$define " + name_255 + " x\n" + name_255 + ";" + name_255,
           "x;x"),
      scan("AValueOf63BytesIsWrittenWhole", "$define A " + value_63 + "\nA\n", value_63 + "\n"),
      long_names_used_often(),
      fails("ANameOf256BytesEndsTheRun", "$define " + name_255 + "N x\n", "", "define name too long\n"),
      fails("AValueOf64BytesEndsTheRun", "$define A " + value_63 + "v\n", "", "define value too long\n"),

      // 8000 definitions in one file, then one more.
      scan("EightThousandDefinitionsAreKept", many_definitions(8000) + "m0 m4321 m7999 m8000 absent\n",
           "v0 v4321 v7999 m8000 absent\n"),
      fails("TheDefinitionAfter8000EndsTheRun", many_definitions(8001), "", "too many defines, limit is 8000\n"),
      {.name = "TheNextFileStartsWithAnEmptyIndex",
       .files = {{"a.c", many_definitions(8000)}, {"b.c", "$define z 1\nz m0\n"}},
       .args = {"a.c", "b.c"},
       .outputs = {{"a.p", ""}, {"b.p", crlf("1 m0\n")}},
       .out = "a.c\nb.c\n"},

      // An include name longer than its buffer is not found. A candidate path
      // may be as long as the system accepts; one that is longer, or that the
      // host finds too long, may name a file that is there, so it ends the
      // search instead of passing the include to a namesake further along.
      fails("AnIncludeNameLongerThanItsBufferIsNotFound", "$include \"" + std::string(300, 'i') + "\"\n",
            "cannot open " + std::string(255, 'i') + "\n", ""),
      {.name = "ALongIncludePathIsFound",
       .files = {{"s.c", "$include \"" + std::string(200, 'n') + "\"\n"},
                 {std::string(200, 'd') + "/" + std::string(200, 'n'), "found\n"}},
       .args = {"-I" + std::string(200, 'd'), "s.c"},
       .outputs = {{"s.p", crlf("found\n\n")}}},
      {.name = "AnIncludePathAtTheSystemLimitIsFound",
       .files = {{"s.c", "$include \"n.h\"\n"}, {"inc/n.h", "at the limit\n"}, {"other/n.h", "namesake\n"}},
       .args = {"-Iinc" + std::string(longest_path - 7, '/'), "-Iother", "s.c"},
       .outputs = {{"s.p", crlf("at the limit\n\n")}}},
      {.name = "AnIncludePathOverTheSystemLimitEndsTheSearch",
       .files = {{"s.c", "$include \"n.h\"\n"}, {"inc/n.h", "over the limit\n"}, {"other/n.h", "namesake\n"}},
       .args = {"-Iinc" + std::string(longest_path - 6, '/'), "-Iother", "s.c"},
       .outputs = {{"s.p", std::nullopt}},
       .out = "cannot open n.h\n",
       .status = 10},
      {.name = "AnIncludePathTheHostFindsTooLongEndsTheSearch",
       .files = {{"s.c", "$include \"n.h\"\n"}, {"other/n.h", "namesake\n"}},
       .args = {"-I" + std::string(300, 'd'), "-Iother", "s.c"},
       .outputs = {{"s.p", std::nullopt}},
       .out = "cannot open n.h\n",
       .status = 10},

      // Nesting: fourteen levels open, the fifteenth does not.
      fails("AFileThatIncludesItselfEndsTheRun", "$include \"s.c\"\n", "cannot open s.c\n", ""),
  };
  e2e_case fourteen = nesting("FourteenNestedIncludesOpen", 14, 14);
  fourteen.outputs = {{"s.p", crlf("deep\n" + std::string(14, '\n'))}};
  cases.push_back(fourteen);
  e2e_case fifteen = nesting("TheFifteenthNestedIncludeDoesNotOpen", 15, 15);
  fifteen.outputs = {{"s.p", std::nullopt}};
  fifteen.out = "cannot open i15.h\n";
  fifteen.status = 10;
  cases.push_back(fifteen);
  // The header an earlier source read holds no handle: it opens again at
  // the fourteenth level, and at the fifteenth fails as any file does.
  e2e_case header_fourteen = nesting_to_header("AHeaderReadBeforeOpensAtTheFourteenthLevel", 14);
  header_fourteen.outputs.push_back({"s.p", crlf(std::string(14, '\n'))});
  cases.push_back(header_fourteen);
  e2e_case header_fifteen = nesting_to_header("AHeaderReadBeforeDoesNotOpenAtTheFifteenthLevel", 15);
  header_fifteen.outputs.push_back({"s.p", std::nullopt});
  header_fifteen.out += "cannot open h.h\n";
  header_fifteen.status = 10;
  cases.push_back(header_fifteen);
  return cases;
}

class LimitCase : public testing::TestWithParam<e2e_case> {};

TEST_P(LimitCase, GivesTheExpectedResults) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Limit, LimitCase, testing::ValuesIn(limit_cases()), case_name());

}  // namespace
