// Differential tests of the source scanner: scan_stream runs in process over
// real files (text mode on both sides, a real store file) and its output must
// equal that of the reference scanner (tests/common/scanner_reference.h),
// written straight from the scanning rules, one byte at a time, with
// definitions kept in a plain list searched in definition order.
//
// The inputs are generated from a fixed seed: random mixes of names, quotes,
// backslashes, comment markers, '$' in and out of the first column, line ends
// with and without CR, NUL, Ctrl-Z and high bytes, define and include
// directives, long names around the 256-byte token limit, and spans longer
// than a stream buffer, so that tokens, comments, literals, escapes and CR LF
// pairs fall across buffer refills at many places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"
#include "platform/stream.h"
#include "preprocessor/code_marks.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scanner.h"
#include "support/tracked_files.h"
#include "tests/common/file_contents.h"
#include "tests/common/scanner_reference.h"
#include "tests/common/text_mode.h"
#include "tests/preprocessor/store_file_fixture.h"

namespace {

// ---------------------------------------------------------------------------
// The generated inputs.

class source_generator {
 public:
  source_generator(std::uint32_t seed, std::string include_name)
      : random_(seed), include_name_(std::move(include_name)) {}

  // About size bytes of source; with_directives false leaves out define and
  // include lines (for the included file, and for runs with no macros).
  std::string make(std::size_t size, bool with_directives) {
    std::string text;
    while (text.size() < size) text += piece(with_directives);
    return text;
  }

 private:
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  const std::string& name() {
    // Now and then the longest names a token can hold and be looked up.
    static const std::vector<std::string> longest = {std::string(254, 'L'), std::string(255, 'M')};
    if (below(40) == 0) return longest[static_cast<std::size_t>(below(2))];
    // Short names that definitions take, digit runs, names no one defines,
    // and names at the lengths where the lookup changes its way (16 and 32
    // bytes), among them names alike in their first sixteen bytes or in
    // their first and last sixteen.
    static const std::vector<std::string> names = {
        "a", "b", "N", "x1", "_", "10", "ab", "foo", "BAR", "Zz_9", "q", "long_name_of_a_macro", "a0b1",
        "abcdefghijklmno", "abcdefghijklmnop", "abcdefghijklmnopq", "abcdefghijklmnopr", std::string(17, 'R'),
        std::string(18, 'R'), std::string(31, 'T'), std::string(32, 'T'), std::string(33, 'T'),
    };
    return names[static_cast<std::size_t>(below(static_cast<int>(names.size())))];
  }

  std::string value() {
    static const std::vector<std::string> values = {
        "1", "v", "\"", "'", "/*", "*/", "\\", "$x", "a*b", "ten", "\"q\"", "*", "/", "xyz", "\r",
        std::string(16, 'w'), std::string(17, 'w'), std::string(63, 'W'),
    };
    return values[static_cast<std::size_t>(below(static_cast<int>(values.size())))];
  }

  std::string identifier(std::size_t length) {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string word;
    for (std::size_t i = 0; i < length; ++i) word += letters[static_cast<std::size_t>(below(static_cast<int>(letters.size())))];
    return word;
  }

  std::string directive() {
    switch (below(11)) {
      case 0: return "\n$define " + name() + " " + value() + "\n";
      case 1: return "\n$define\t" + name() + "\t" + value() + " ";
      case 2: return "\n$defines  " + name() + " " + value() + "\t";
      case 3: return "\n$$define " + name() + " " + value() + "\r\n";
      case 4: return "\n$include \"" + include_name_ + "\"\n";
      case 5: return "\n$include \"" + include_name_ + "\" tail " + name() + "\n";
      case 6: return "\n$if " + name() + "\n";
      case 7: return "\n$\n";
      case 8: return "\n$define " + name() + " " + value() + " $define " + name() + " 2\n";
      // Directives on consecutive lines, as in a header.
      case 10: return "\n$define " + name() + " " + value() + "\n$defines\t" + name() + " " + value() + "\n$if\n$define " +
                      name() + " " + value() + "\n";
      default: return "\n$" + name() + "\"" + name() + "\n";
    }
  }

  std::string piece(bool with_directives) {
    const int roll = below(100);
    if (roll < 30) return name();
    if (roll < 45) {
      static const std::vector<std::string> delimiters = {" ", " ", "\t", "\n", "\r\n", ";", "(", ")", ",", "."};
      return delimiters[static_cast<std::size_t>(below(static_cast<int>(delimiters.size())))];
    }
    if (roll < 75) {
      static const std::vector<std::string> specials = {
          "\"", "'", "\\", "/", "*", "/*", "*/", "$", "\n$", "\r", "\\\n", "\\\"", "\\'", "\\\\", "/*/", "\xe9",
      };
      return specials[static_cast<std::size_t>(below(static_cast<int>(specials.size())))];
    }
    if (roll < 85) return with_directives ? directive() : std::string(" ");
    if (roll < 88) return std::string(1, '\0');
    if (roll < 89) return below(20) == 0 ? std::string(1, '\x1a') : std::string("\r");
    if (roll < 95) {
      // Names around the token room: one byte under, at and over it.
      static const std::vector<std::size_t> lengths = {1, 7, 254, 255, 256, 257, 300, 511, 512, 513};
      return identifier(lengths[static_cast<std::size_t>(below(static_cast<int>(lengths.size())))]);
    }
    // A long run that crosses buffer refills: a comment, a literal, a name.
    const std::size_t length = static_cast<std::size_t>(below(3) == 0 ? 70000 + below(70000) : below(3000));
    switch (below(4)) {
      case 0: return "/*" + std::string(length, '-') + "*/";
      case 1: return "\"" + std::string(length, 's') + "\"";
      case 2: return " " + identifier(length) + " ";
      default: return std::string(length, ' ');
    }
  }

  std::mt19937 random_;
  std::string include_name_;
};

// ---------------------------------------------------------------------------
// Running scan_stream in process.

// The store file of a scratch directory open as store_handle, and "." as
// the only include directory. Each test runs with the sixteen-byte marker
// of code and with the AVX2 one, when the processor has it.
class ScannerAgainstReference : public store_file_test, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    store_file_test::SetUp();
    include_paths[0] = ".";
    include_count = 1;
    if (choose_wide_code_marker(GetParam()) != GetParam()) GTEST_SKIP() << "the processor has no AVX2";
  }
  void TearDown() override {
    choose_wide_code_marker(true);
    store_file_test::TearDown();
  }

  // The output bytes of scan_stream over source, with inc.h holding include.
  std::string scan(const std::string& source, const std::string& include) {
    clear_macro_index();
    return scan_from_index_as_it_is(source, include);
  }

  // As scan, for the next source of a run: the store and the index go on
  // from the source before as the driver leaves them, so a header included
  // first may be one whose definitions were kept.
  std::string scan_next_source(const std::string& source, const std::string& include) {
    std::string output = scan_from_index_as_it_is(source, include);
    finish_macro_index();
    return output;
  }

  std::string scan_from_index_as_it_is(const std::string& source, const std::string& include) {
    write_file(scratch / "s.c", source);
    write_file(scratch / "inc.h", include);
    next_record = 1;
    output_stream = tracked_fopen((scratch / "s.p").c_str(), "w", TF_TEXT);
    dos_stream* input = tracked_fopen((scratch / "s.c").c_str(), "r", TF_TEXT);
    EXPECT_NE(output_stream, nullptr);
    EXPECT_NE(input, nullptr);
    if (output_stream == nullptr || input == nullptr) return {};
    scan_stream(input, "s.c");
    finish_store_records();
    tracked_fclose(input);
    EXPECT_EQ(tracked_fclose(output_stream), 0);
    output_stream = nullptr;
    return read_file(scratch / "s.p");
  }

  // Compares the two scanners on count sources of about size bytes each;
  // returns how many were compared (cases the reference refuses are not).
  int compare_generated(std::uint32_t seed, int count, std::size_t size, bool with_directives) {
    source_generator generator(seed, include_name_);
    int compared = 0;
    for (int i = 0; i < count; ++i) {
      const std::string include = generator.make(size / 4, false);
      const std::string source = generator.make(size, with_directives);
      std::string expected;
      try {
        expected = reference::scanner(std::map<std::string, std::string>{{include_name_, include}}).run(source);
      } catch (const reference::refusal&) {
        continue;
      }
      const std::string actual = scan(source, include);
      if (actual != expected) {
        const std::size_t at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
                               actual.begin();
        const std::size_t from = at < 40 ? 0 : at - 40;
        ADD_FAILURE() << "seed " << seed << " case " << i << ": outputs differ at byte " << at << " of "
                      << actual.size() << " (reference " << expected.size() << ")\n  zpp:       "
                      << testing::PrintToString(actual.substr(from, 80)) << "\n  reference: "
                      << testing::PrintToString(expected.substr(from, 80));
        return compared;
      }
      ++compared;
    }
    return compared;
  }

  const std::string include_name_ = scratch / "inc.h";
};

// The reference itself must read the rules as the hand-checked cases do.
TEST(ReferenceScanner, AgreesWithHandCheckedCases) {
  struct row {
    std::string source;
    std::string expected;  // with LF line ends
  };
  const std::vector<row> rows = {
      {"$define N 10\nx = N;\nN", "x = 10;\n10"},
      {"$define A 1\n\"A\" 'A' /* A */ A\n", "\"A\" 'A' /* A */ 1\n"},
      {"$define A 1\nx\\A \\\"A A\n", "x\\1 \\\"A 1\n"},
      {"\\\n$define A 1\nA\n", "\\\n$define A 1\nA\n"},
      {"$define A 1 $define B 2\nA B\n", "$define B 2\n1 B\n"},
      {"$if A\n$\nx\n", "A\nx\n"},
      {"$define A 1\n/*/ A */ A", "/*/ 1 */ 1"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.source);
    EXPECT_EQ(reference::scanner(std::map<std::string, std::string>{}).run(r.source), crlf(r.expected));
  }
}

// Small sources, many of them: most faults of the state rules show here.
TEST_P(ScannerAgainstReference, SmallSourcesWithDefinitionsAgree) {
  EXPECT_GT(compare_generated(1, 1500, 300, true), 1000);
}

TEST_P(ScannerAgainstReference, SmallSourcesWithoutDefinitionsAgree) {
  EXPECT_GT(compare_generated(2, 500, 400, false), 400);
}

// Sources of several stream buffers: tokens, literals, comments, escapes and
// CR LF pairs cut by a refill.
TEST_P(ScannerAgainstReference, LargeSourcesAgree) {
  EXPECT_GT(compare_generated(3, 12, 300'000, true), 6);
  EXPECT_GT(compare_generated(4, 6, 300'000, false), 5);
}

// Every byte position of a buffer refill inside the pieces that carry state
// across it: a defined name, an escape, a comment closer, a quote pair and a
// CR LF pair, each placed so that the refill falls before, inside or after it.
TEST_P(ScannerAgainstReference, PiecesCutByARefillAgree) {
  const std::vector<std::string> pieces = {
      "ab;", "x\\ab ", "/* ab */ab ", "\"ab\"ab ", "'a'ab ", "ab\r\nab ", "\\\n$define q 2\nq ", "*/*ab*/ab ",
  };
  const std::string definitions = "$define ab 1\n";
  for (const std::string& piece : pieces) {
    for (std::size_t shift = 0; shift < piece.size() + 2; ++shift) {
      std::string source = definitions;
      source += std::string(stream_read_size - source.size() - shift, ' ');
      source += piece + piece + "ab";
      SCOPED_TRACE(testing::PrintToString(piece) + " shifted by " + std::to_string(shift));
      ASSERT_EQ(scan(source, ""), reference::scanner(std::map<std::string, std::string>{}).run(source));
    }
  }
}

// Every byte position of a buffer refill inside define directives, each
// in a line of its own and several in a row: a directive that lies whole in
// one buffer is read there in one pass, any other by the byte rules, and
// both must store the same definition and leave the same text. The shapes
// are those whose words the byte rules read in a way of their own: a
// keyword with a '$' among its bytes or more letters after it, a name after
// an LF, a zero byte in a name or a value, the longest name and value, and
// lines that end around 32 and 64 bytes from the keyword, where the one
// pass looks at more bytes or gives the line up.
TEST_P(ScannerAgainstReference, DefinitionsCutByARefillAgree) {
  using namespace std::string_literals;
  const std::string longest_name(255, 'L');
  const std::string longest_value(63, 'v');
  std::vector<std::string> pieces = {
      "\n$define ab 1\nab ",
      "\n$define ab 1\n$define cd 2\n$define ab 3\nab cd ",
      "\n$define\t\tab\t \t1 tail ab\nab ",
      "\n$defines ab 1\t$define cd 2\nab cd ",
      "\n$def$ine ab 1\nab ",
      "\n$$define ab 1\nab ",
      "\n$define \nab 1\nab \nab ",
      "\n$define\nab 1\nab ",
      "\n$define a\0b 1\na ab "s,
      "\n$define ab 1\0 2\nab "s,
      "\n$define " + longest_name + " " + longest_value + "\n" + longest_name + " ",
  };
  // Lines whose value ends around 32 and 64 bytes from the keyword.
  for (std::size_t name_length : {20, 21, 22, 23, 24, 52, 53, 54, 55, 56}) {
    const std::string name(name_length, 'N');
    pieces.push_back("\n$define " + name + " 1\n" + name + " ");
  }
  for (const std::string& piece : pieces) {
    for (std::size_t shift = 0; shift < piece.size() + 2; ++shift) {
      std::string source(stream_read_size - shift, ' ');
      source += piece + "ab";
      SCOPED_TRACE(testing::PrintToString(piece.substr(0, 40)) + " shifted by " + std::to_string(shift));
      ASSERT_EQ(scan(source, ""), reference::scanner(std::map<std::string, std::string>{}).run(source));
    }
  }
}

// Sources of one run that include a header of definitions, as those of a
// tree do: the same header again (its definitions are then taken up, not
// scanned), one that differs by a byte or only in its line ends, one that
// is more than definitions or longer than a stream buffer, a definition
// before or after the include, a source without it. Each output must be
// the reference's, which scans every source from nothing.
TEST_P(ScannerAgainstReference, SourcesSharingAHeaderAgree) {
  std::string long_header;  // 70 KB: twice in a source still under the limit of definitions
  for (int i = 0; i < 3500; ++i) long_header += "$define m" + std::to_string(i) + " v" + std::to_string(i) + "\n";
  const std::vector<std::string> headers = {
      "$define a 1\n$define b 2\n$define ab 3\n",
      "$define a 1\n$define b 2\n$define ab 4\n",
      "$define a 1\r\n$define b 2\r\n$define ab 3\r\n",
      "$define a 1\n$define b 2\nb a\n",
      "$define a 1\n$define b 2 ",
      "",
      long_header,
  };
  const std::string include = "$include \"" + include_name_ + "\"\n";
  const std::vector<std::string> bodies = {
      include + "a b ab c m0 m3499\n",
      include + "a b ab c m0 m3499\n",
      "$define c 5\n" + include + "a b ab c\n",
      include + "$define c 6\na b ab c\n",
      "$define a 7\n" + include + "a b\n",
      include + include + "a b ab\n",
      "a b ab c m0\n",
  };
  std::mt19937 random(5);
  auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
  for (int step = 0; step < 400; ++step) {
    const std::string& header = headers[pick(headers.size())];
    const std::string& body = bodies[pick(bodies.size())];
    SCOPED_TRACE("step " + std::to_string(step) + ": " + testing::PrintToString(header.substr(0, 30)) + ", " +
                 testing::PrintToString(body));
    const std::string expected =
        reference::scanner(std::map<std::string, std::string>{{include_name_, header}}).run(body);
    ASSERT_EQ(scan_next_source(body, header), expected);
  }
}

// Names at the token room: a 255-byte name and its delimiter fill the token
// and are still looked up, one byte more spills it unreplaced; the same for a
// name started by an escaped byte and for the last token of a file, each one
// also cut by a refill.
TEST_P(ScannerAgainstReference, NamesAtTheTokenRoomAgree) {
  const std::string longest(255, 'M');
  const std::string shorter(254, 'M');
  const std::string definitions = "$define " + longest + " long\n$define " + shorter + " short\n";
  const std::vector<std::string> texts = {
      longest + ";",      longest + "M;",        shorter + "\n",     "\\M" + shorter + " ", "\\" + longest + " ",
      "\"" + longest + "\" ", "/*" + longest + "*/", longest + longest, longest,          shorter,
  };
  for (const std::string& text : texts) {
    for (std::size_t shift : {std::size_t{0}, std::size_t{1}, std::size_t{200}, std::size_t{255}, std::size_t{256}}) {
      const std::string source =
          definitions + std::string(stream_read_size - definitions.size() - shift, ' ') + text;
      SCOPED_TRACE(std::to_string(text.size()) + " bytes shifted by " + std::to_string(shift));
      ASSERT_EQ(scan(source, ""), reference::scanner(std::map<std::string, std::string>{}).run(source));
    }
  }
}

// Long stretches of code without a quote, backslash or comment: the pass
// over names runs over many windows at once, fills its output and writes it
// out while a name is under way, and values of every length up to 63 take
// the places of names of every kind, 254 bytes long too.
TEST_P(ScannerAgainstReference, LongRunsOfCodeAgree) {
  const std::vector<std::string> names = {
      "a", "bb", "x1", std::string(15, 'f'), std::string(16, 'g'), std::string(17, 'h'), std::string(32, 'i'),
      std::string(33, 'j'), std::string(254, 'k'), "Zz_9", "not_defined", std::string(16, 'n'), std::string(40, 'o'),
  };
  std::string definitions;
  for (std::size_t i = 0; i + 3 < names.size(); ++i) {
    definitions += "$define " + names[i] + " " + std::string(1 + (i * 29) % 63, static_cast<char>('A' + i)) + "\n";
  }
  static const std::vector<std::string> delimiters = {" ", "\n", ";", "(", ")", "+", "-", ",", " \n  "};
  std::mt19937 random(5);
  for (int round = 0; round < 4; ++round) {
    std::string source = definitions;
    while (source.size() < 300'000) {
      source += names[random() % names.size()];
      source += delimiters[random() % delimiters.size()];
    }
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(scan(source, ""), reference::scanner(std::map<std::string, std::string>{}).run(source));
  }
}

INSTANTIATE_TEST_SUITE_P(Markers, ScannerAgainstReference, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "Avx2" : "SixteenByteBlocks";
                         });

}  // namespace
