// How the scanner copies text: replacement of identifiers, literals and
// comments, the backslash, '$' outside the first column, line ends, and the
// last token of a file. Each row runs zpp on one source s.c.
#include <gtest/gtest.h>

#include "e2e_case.h"

namespace {

e2e_case scan(std::string name, std::string source, std::string expected) {
  return {.name = std::move(name),
          .files = {{"s.c", std::move(source)}},
          .args = {"s.c"},
          .outputs = {{"s.p", crlf(expected)}}};
}

constexpr std::size_t buffer_size = 64 * 1024;  // bytes of a source read at a time
const std::string cut_name_definition = "$define aB_9cD whole\n";

// Lines of code after cut_name_definition, padded with blanks, so that the
// source holds size bytes so far.
std::string code_up_to(std::size_t size) {
  std::string code;
  while (cut_name_definition.size() + code.size() + 11 <= size) code += "int x = y;\n";
  return code + std::string(size - cut_name_definition.size() - code.size(), ' ');
}

// A name that the buffer's end cuts after its first cut bytes, then rest.
e2e_case cut_name(std::string name, std::size_t cut, std::string rest, std::string expected_rest) {
  const std::string code = code_up_to(buffer_size - cut);
  return scan(std::move(name), cut_name_definition + code + "aB_9cD" + rest, code + "whole" + expected_rest);
}

// A source whose first read ends with lead, its last byte the read's last,
// and goes on with rest.
e2e_case across_reads(std::string name, const std::string& lead, std::string rest, std::string expected_rest) {
  const std::string code = code_up_to(buffer_size - lead.size());
  return scan(std::move(name), cut_name_definition + code + lead + rest, code + lead + expected_rest);
}

// A name of 256 bytes or more, too long for any definition, that the flush
// of the name pass's output cuts when it has 256 bytes, and then the end of
// the buffer 32 bytes later: the pass restarts after the "" at 32,670, and
// its output goes out when it holds 32 KiB (at byte 65,504 here). What the
// buffer held of the name after the flush, or with the next buffer's last
// byte, is a run of q's too; every such run of up to 64 is defined, so a
// name that is taken up again at the flush's cut instead of written as it
// stands gets a value.
e2e_case long_name_cut_by_flush_and_refill() {
  std::string definitions;
  for (int length = 1; length <= 64; ++length) {
    definitions += "$define " + std::string(length, 'q') + " " + std::to_string(length) + "\n";
  }
  std::string code;
  auto pad_to = [&](std::size_t size) {
    while (definitions.size() + code.size() + 11 <= size) code += "int x = y;\n";
    code += std::string(size - definitions.size() - code.size(), ' ');
  };
  pad_to(32670);
  code += "\"\"";
  pad_to(buffer_size - 400);
  code += std::string(401, 'q') + "\n";
  return scan("ALongNameCutByTheOutputFlushAndTheBufferPassesThrough", definitions + code, code);
}

const e2e_case scanner_cases[] = {
    // Copying.
    scan("EmptyInputGivesEmptyOutput", "", ""),
    scan("TextIsCopiedWithDosLineEnds", "int x;\n\tfoo(bar);\n\n", "int x;\n\tfoo(bar);\n\n"),
    scan("CrLfInputIsReadAsOneLineEnd", "a\r\nb\r\n", "a\nb\n"),
    scan("CtrlZEndsTheSource", "a\n\x1a" "b\n", "a\n"),
    scan("HighBytesAreDelimiters", "$define A 1\nA\xe9" "A\xff\n", "1\xe9" "1\xff\n"),

    // Replacement.
    scan("IdentifierIsReplacedWithItsDelimiter", "$define N 10\nx = N;\nN\n", "x = 10;\n10\n"),
    scan("OnlyWholeIdentifiersAreReplaced", "$define N 10\nNN N_ xN N1 _N N\n", "NN N_ xN N1 _N 10\n"),
    scan("DigitRunsAreLookedUpLikeNames", "$define 10 ten\n10 x10 10.5\n", "ten x10 ten.5\n"),
    scan("ALoneDelimiterIsNeverLookedUp", "$define ; x\n; a;\n", "; a;\n"),
    scan("ReplacementIsNotScannedAgain", "$define A B\n$define B C\nA B\n", "B C\n"),
    // Names are found sixteen bytes at a time from the line after the
    // definitions: hello starts in the first block and ends in the second,
    // the '*' after x1 is a plain delimiter, the one after '/' opens a comment.
    scan("NamesAcrossAndWithinBlocksAreReplacedWhole",
         "$define hello H\n$define x1 X\n$define a A\n$define b B\n$define c C\n"
         "(a+b+c, 1) + hello = x1*b; /* c */\n",
         "(A+B+C, 1) + H = X*B; /* c */\n"),
    scan("ValuesMayHoldAnyBytes", "$define Q \"/*'$\\x\nQ Q\n", "\"/*'$\\x \"/*'$\\x\n"),

    // Literals and comments.
    scan("NothingIsReplacedInsideLiterals", "$define A 1\n\"A\" 'A' \"x A y\" A\n", "\"A\" 'A' \"x A y\" 1\n"),
    scan("NothingIsReplacedInsideComments", "$define A 1\n/* A\nA */ A\n", "/* A\nA */ 1\n"),
    scan("QuotesInsideACommentOpenNoLiteral", "$define A 1\n/* \" ' */ A\n", "/* \" ' */ 1\n"),
    scan("CommentOpenerInsideALiteralOpensNoComment", "$define A 1\n\"/*\" A '/*' A\n", "\"/*\" 1 '/*' 1\n"),
    scan("TwoSlashesHaveNoMeaning", "$define A 1\n// A\n", "// 1\n"),
    scan("ADoubleQuoteInACharacterLiteralOpensNothing", "$define A 1\n'\"' A\n", "'\"' 1\n"),
    scan("AnUnclosedLiteralRunsToTheEnd", "$define A 1\n\"A\nA\n", "\"A\nA\n"),

    // The backslash.
    scan("AnEscapedQuoteDoesNotEndALiteral", "$define A 1\n\"x\\\" A\" A\n", "\"x\\\" A\" 1\n"),
    scan("AnEscapedQuoteOutsideOpensNoLiteral", "$define A 1\n\\\"A A\n", "\\\"A 1\n"),
    scan("AnEscapedNewlineHidesTheNextDirective", "\\\n$define A 1\nA\n", "\\\n$define A 1\nA\n"),
    scan("AnEscapedBackslashEscapesNothingMore", "$define A 1\n\"\\\\\" A\n", "\"\\\\\" 1\n"),
    // The byte after a backslash starts a token that is still looked up.
    scan("AnEscapedLetterStillStartsAName", "$define A 1\nx\\A A\n", "x\\1 1\n"),

    // '$' outside the first column.
    scan("DollarInsideALineIsText", "a $define A 1\nA $x\n", "a $define A 1\nA $x\n"),
    scan("DollarInACommentAtLineStartIsText", "/*\n$define A 1\n*/ A\n", "/*\n$define A 1\n*/ A\n"),
    scan("DollarInALiteralAtLineStartIsText", "\"\n$define A 1\n\" A\n", "\"\n$define A 1\n\" A\n"),

    // The last token of a file has no delimiter after it.
    scan("TheLastWordWithoutNewlineIsKept", "int main", "int main"),
    scan("TheLastWordWithoutNewlineIsReplaced", "$define A 1\nx A", "x 1"),
    // A name cut by the end of the first buffer is looked up whole, also
    // when the source ends right after it.
    cut_name("ANameCutByTheBufferIsReplaced", 3, ";\n", ";\n"),
    cut_name("ANameCutByTheBufferAtTheEndIsReplaced", 3, "", ""),
    cut_name("ANameEndingTheBufferAtTheEndIsReplaced", 6, "", ""),
    cut_name("ANameCutAfterItsFirstByteAtTheEndIsReplaced", 1, "", ""),
    // '[' and '{' fold onto the byte after 'z' ('@' and '`' onto the one
    // before 'a'): each ends the cut name, in a block of sixteen bytes and
    // in the last bytes of the source.
    cut_name("ANameCutByTheBufferEndsAtABracket", 3, "[0] = x[1] + y[2];\n", "[0] = x[1] + y[2];\n"),
    cut_name("ANameCutByTheBufferEndsAtABrace", 3, "{0}, x{1}, y{2}, z{3};\n", "{0}, x{1}, y{2}, z{3};\n"),
    cut_name("ANameCutByTheBufferEndsAtAnAtOrABacktick", 3, "@x`y@z`0123456789;\n", "@x`y@z`0123456789;\n"),
    cut_name("ANameCutByTheBufferEndsAtABracketAtTheEnd", 3, "[0]\n", "[0]\n"),
    cut_name("ANameCutByTheBufferEndsAtABraceAtTheEnd", 3, "{}\n", "{}\n"),
    long_name_cut_by_flush_and_refill(),
    scan("TheLastWordInACommentIsNotReplaced", "$define A 1\n/* A", "/* A"),
    scan("ThePendingKeywordAtTheEndWritesNothing", "x\n$define", "x\n"),
    scan("AnEscapedByteAtTheEndIsKept", "a\\\"", "a\\\""),
    // A backslash that is the last byte of a read escapes the first byte of
    // the next one: the quote goes on with the literal, the '*' closes no
    // comment.
    across_reads("ABackslashEndingAReadInALiteralEscapesTheNextByte", "\"x\\", "\"aB_9cD\" aB_9cD\n",
                 "\"aB_9cD\" whole\n"),
    across_reads("ABackslashEndingAReadInACommentEscapesTheNextByte", "/* x\\", "*/ aB_9cD */ aB_9cD\n",
                 "*/ aB_9cD */ whole\n"),
};

class ScannerCase : public testing::TestWithParam<e2e_case> {};

TEST_P(ScannerCase, GivesTheExpectedOutput) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scanner, ScannerCase, testing::ValuesIn(scanner_cases), case_name());

}  // namespace
