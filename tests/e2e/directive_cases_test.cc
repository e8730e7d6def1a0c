// The directives end to end: define and include, keywords, operands, the
// include search, and every directive error. Each row runs zpp on s.c.
#include <gtest/gtest.h>

#include "e2e_case.h"

namespace {

using file_list = std::vector<std::pair<std::string, std::string>>;

// A run of s.c (with other files beside it) that succeeds.
e2e_case run(std::string name, file_list files, std::string expected, std::vector<std::string> args = {"s.c"}) {
  // Output and error text keep their empty defaults and the status stays 0, so a row built here
  // also requires that the run prints nothing. Rows write expected text with plain newlines and
  // crlf turns it into the form compared on disk. Other arguments may hold -I options, but s.c has
  // to be among them, since s.p is the output checked.
  return {.name = std::move(name), .files = std::move(files), .args = std::move(args),
          .outputs = {{"s.p", crlf(expected)}}};
}

// A run of s.c that ends with status 10 and no output.
e2e_case fails(std::string name, file_list files, std::string out, std::string err) {
  // The nullopt makes run_case require that s.p is gone, even when text before the error had
  // already been scanned. Messages about the form of a directive are expected in err, while
  // "cannot open" is expected in out.
  return {.name = std::move(name), .files = std::move(files), .args = {"s.c"},
          .outputs = {{"s.p", std::nullopt}}, .out = std::move(out), .err = std::move(err), .status = 10};
}

// More text than one output buffer holds: written out before what follows is read.
std::string more_than_a_buffer() {
  // Whole lines of 34 bytes are added until the size reaches 70000, so the result is 2059 lines or
  // 70006 bytes. It ends in a newline, which puts a directive appended to it in the first column.
  std::string text;
  while (text.size() < 70000) text += "a line of text before the include\n";
  return text;
}

// A value ends at a blank or newline, and that one delimiter is dropped with it. In "$define N 10
// rest N" the scan goes on at "rest N" with N already defined, giving "rest 10". A newline doesn't
// end a name: "$define A\nB 1" defines the single name "A\nB", so A and B on their own lines stay
// as they are.
const e2e_case define_cases[] = {
    run("DefineLeavesNothingOfItsLine", {{"s.c", "$define N 10\nN\n"}}, "10\n"),
    run("ABlankAfterTheValueKeepsTheRestOfTheLine", {{"s.c", "$define N 10 rest N\nN\n"}}, "rest 10\n10\n"),
    run("ASecondDefineOnALineIsText", {{"s.c", "$define A 1 $define B 2\nA B\n"}}, "$define B 2\n1 B\n"),
    run("OperandsMayBeSetOffByBlanksAndTabs", {{"s.c", "$define \t A \t 1\nA\n"}}, "1\n"),
    run("ANameEndsOnlyAtABlankOrTab", {{"s.c", "$define A\nB 1\nA\nB\n"}}, "A\nB\n"),
    run("TheValueSkipsLeadingNewlines", {{"s.c", "$define A \n\n 1\nA\n"}}, "1\n"),
    run("TheFirstDefinitionWins", {{"s.c", "$define A 1\n$define A 2\nA\n"}}, "1\n"),
    run("KeywordsAreToldByTheirLeadingBytes", {{"s.c", "$defines A 1\n$includes \"i.h\"\nA\n"}, {"i.h", "x\n"}},
        "x\n\n1\n"),
    run("SeveralDollarsInTheFirstColumnAllGo", {{"s.c", "$$$define A 1\nA\n"}}, "1\n"),
    run("EveryDollarOfAKeywordIsDropped", {{"s.c", "$de$fine A 1\nA\n"}}, "1\n"),
    run("ADollarAndANewlineBothVanish", {{"s.c", "$\nx\n$\n$define A 1\nA\n"}}, "x\n1\n"),
    run("AnOtherKeywordVanishesWithItsDelimiter", {{"s.c", "$define A 1\n$if A x\n"}}, "1 x\n"),
    run("AnIncludedFileMayStartWithADirective", {{"s.c", "$include \"defs.h\"\nN\n"}, {"defs.h", "$define N 10\n"}},
        "\n10\n"),
};

const e2e_case include_cases[] = {
    run("IncludedTextStandsInPlaceWithABlankLineAfter", {{"s.c", "a\n$include \"i.h\"\nb\n"}, {"i.h", "hello\n"}},
        "a\nhello\n\nb\n"),
    run("DefinitionsReachIncludedFiles", {{"s.c", "$define N 10\n$include \"i.h\"\nN\n"}, {"i.h", "N\n"}},
        "10\n\n10\n"),
    run("NestedIncludesShareTheOutput",
        {{"s.c", "$include \"a.h\"\nN\n"}, {"a.h", "a\n$include \"b.h\"\n"}, {"b.h", "$define N b\n"}},
        "a\n\n\nb\n"),
    run("TextAfterTheIncludeNameIsScanned", {{"s.c", "$define X 1\n$include \"i.h\" X\n"}, {"i.h", "y\n"}},
        "y\n 1\n"),
    run("TheLastWordOfAnIncludedFileIsKept", {{"s.c", "a\n$include \"i.h\"\nb\n"}, {"i.h", "tail"}}, "a\ntail\nb\n"),
    run("TheLastWordOfAnIncludedFileIsReplaced", {{"s.c", "$define T 1\n$include \"i.h\"\n"}, {"i.h", "x T"}},
        "x 1\n"),
    run("TheOpeningQuoteMayBeMissing", {{"s.c", "$include i.h\"\n"}, {"i.h", "i\n"}}, "i\n\n"),
    run("AnIncludeNameMayHoldDirectories", {{"s.c", "$include \"sub/i.h\"\n"}, {"sub/i.h", "i\n"}}, "i\n\n"),
    run("TheCurrentDirectoryComesFirst", {{"s.c", "$include \"i.h\"\n"}, {"i.h", "dot\n"}, {"lib/i.h", "lib\n"}},
        "dot\n\n", {"-Ilib", "s.c"}),
    run("IncludeDirectoriesAreSearchedInOrder",
        {{"s.c", "$include \"i.h\"\n"}, {"b/i.h", "b\n"}, {"c/i.h", "c\n"}}, "b\n\n", {"-Ia", "-Ib", "-Ic", "s.c"}),
    run("AnIncludeOptionAfterTheFileApplies", {{"s.c", "$include \"i.h\"\n"}, {"lib/i.h", "lib\n"}}, "lib\n\n",
        {"s.c", "-Ilib"}),
    run("AnEmptyIncludeOptionSearchesFromTheRoot", {{"s.c", "$include \"@W@/i.h\"\n"}, {"i.h", "root\n"}},
        "root\n\n", {"-I", "s.c"}),
    run("AnAbsoluteNameIsOpenedAsItStands", {{"s.c", "$include \"/@W@/sub/i.h\"\n"}, {"sub/i.h", "abs\n"}},
        "abs\n\n"),
    run("AnIncludedFileWithCrLfLinesIsReadAsText", {{"s.c", "$include \"i.h\"\nN\n"}, {"i.h", "$define N 1\r\n"}},
        "\n1\n"),
    // After an include the scan goes on as at the start of a line, whatever
    // ended the keyword: a '$' right after the name begins a directive, and
    // a quote that ended the keyword opens no literal.
    run("ADirectiveRightAfterTheIncludeNameRuns", {{"s.c", "$include \"i.h\"$define X 1\nX\n"}, {"i.h", "i\n"}},
        "i\n1\n"),
    run("AQuoteEndingTheKeywordOpensNoLiteral", {{"s.c", "$include\"i.h\"\n$define X 1\nX\n"}, {"i.h", "i\n"}},
        "i\n\n1\n"),
};

// In "$define A\n" the newline counts as part of the name, so the file ends inside it. In "$define
// A \n" the blank ends the name and the newline is skipped while looking for a value. Several rows
// create an empty i.h so that a badly formed name can't be mistaken for a missing file.
const e2e_case directive_error_cases[] = {
    fails("EndOfFileInTheDefineName", {{"s.c", "x\n$define A"}}, "", "error parsing define\n"),
    fails("EndOfFileAfterANameRunningOverTheLine", {{"s.c", "$define A\n"}}, "", "error parsing define\n"),
    fails("EndOfFileBeforeTheValue", {{"s.c", "$define A \n"}}, "", "error parsing define\n"),
    fails("AnErrorInAnIncludedFile", {{"s.c", "text\n$include \"i.h\"\n"}, {"i.h", "$define X"}}, "",
          "error parsing define\n"),
    fails("AnIncludeNameInAngleBrackets", {{"s.c", "$include <i.h>\n"}, {"i.h", ""}}, "", "invalid include\n"),
    fails("AnIncludeNameWithoutQuotes", {{"s.c", "$include i.h\n"}, {"i.h", ""}}, "", "invalid include\n"),
    fails("AnIncludeNameEndedByABlank", {{"s.c", "$include \"i .h\"\n"}}, "", "invalid include\n"),
    fails("EndOfFileInTheIncludeName", {{"s.c", "$include \"i.h"}, {"i.h", ""}}, "", "invalid include\n"),
    fails("AnIncludedFileThatIsMissing", {{"s.c", "text\n$include \"none.h\"\n"}}, "cannot open none.h\n", ""),
    fails("AnIncludedDirectory", {{"s.c", "$include \"sub\"\n"}, {"sub/f", ""}}, "cannot open sub\n", ""),
    fails("AMissingFileInAnIncludedFile", {{"s.c", "$include \"i.h\"\n"}, {"i.h", "$include \"j.h\"\n"}},
          "cannot open j.h\n", ""),
};

// The output being written is there but is never included: scanning it
// would read back what the scan appends to it, and it would grow until the
// disk is full. The search ends at it, so no namesake further along is taken.
e2e_case includes_the_output(std::string name, std::string include_name, std::string text_before,
                             std::vector<std::pair<std::string, std::string>> links = {}) {
  // The namesake in lib would be found if the search went past the output, and the run would then
  // succeed instead of ending with status 10.
  e2e_case c = fails(std::move(name), {{"s.c", text_before + "$include \"" + include_name + "\"\nafter\n"}, {"lib/s.p", "namesake\n"}},
                     "cannot open " + include_name + "\n", "");
  // Replaces the arguments set by fails, because lib is searched only with this option.
  c.args = {"-Ilib", "s.c"};
  // Links are made before the run, so one to s.p dangles until the run creates its output.
  c.links = std::move(links);
  return c;
}

// The last three rows reach s.p under a name other than the one it was created with, so comparing
// names as text would not be enough to refuse them.
const e2e_case own_output_cases[] = {
    includes_the_output("ByItsName", "s.p", "a\n"),
    includes_the_output("ByItsNameAfterABufferOfText", "s.p", more_than_a_buffer()),
    includes_the_output("ByItsAbsoluteName", "/@W@/s.p", more_than_a_buffer()),
    includes_the_output("ThroughALink", "link.h", more_than_a_buffer(), {{"link.h", "s.p"}}),
    includes_the_output("ThroughALinkedDirectory", "out/s.p", more_than_a_buffer(), {{"out", "."}}),
};

class DirectiveCase : public testing::TestWithParam<e2e_case> {};

// Each row gets its own scratch directory from run_case, so rows don't depend on their order.
TEST_P(DirectiveCase, GivesTheExpectedResults) { run_case(GetParam()); }

// The row's name ends the test name, as in
// Define/DirectiveCase.GivesTheExpectedResults/TheFirstDefinitionWins, so names must be unique
// within a table.
INSTANTIATE_TEST_SUITE_P(Define, DirectiveCase, testing::ValuesIn(define_cases), case_name());
INSTANTIATE_TEST_SUITE_P(Include, DirectiveCase, testing::ValuesIn(include_cases), case_name());
INSTANTIATE_TEST_SUITE_P(Error, DirectiveCase, testing::ValuesIn(directive_error_cases), case_name());
INSTANTIATE_TEST_SUITE_P(IncludingTheOutput, DirectiveCase, testing::ValuesIn(own_output_cases), case_name());

}  // namespace
