// ZPP_DIAGNOSTICS end to end: the switch, located messages, warnings and
// line markers. Every row that adds something on top of the plain run is
// also run without the variable, and must then give the same outputs and
// status with nothing of the extra (no prefix, no warning, no marker).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_case.h"
#include "tests/common/file_contents.h"

namespace {

using file_list = std::vector<std::pair<std::string, std::string>>;

// Makes the environment entry for one value of the variable; the value may hold several words
// separated by commas, as in "lines,warnings,locations".
std::pair<std::string, std::string> words(std::string value) { return {"ZPP_DIAGNOSTICS", std::move(value)}; }

// The case as it runs without ZPP_DIAGNOSTICS: out and err as given.
e2e_case without_diagnostics(e2e_case c, std::string out, std::string err) {
  // c is a copy, so the caller's row is untouched; the suffix tells the second run from the first.
  c.name += "_Unset";
  // Drops every variable of the row, not just ZPP_DIAGNOSTICS: a row that needed another one would
  // lose it here.
  c.environment.clear();
  // Only the two message streams are replaced. The expected outputs and status stay as they were,
  // which is how the plain run is held to the same results; a caller whose outputs differ must
  // change them afterwards.
  c.out = std::move(out);
  c.err = std::move(err);
  return c;
}

// Text with every "#line" line taken out.
std::string without_markers(const std::string& text) {
  // getline drops the LF and does not tell whether the last line had one, so the loop gives every
  // kept line an LF and the end is corrected below.
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 can match only at the start of the line, so "#line " further along a
    // line is kept as text.
    if (line.rfind("#line ", 0) != 0) kept += line + '\n';
  }
  if (!text.empty() && text.back() != '\n' && !kept.empty()) kept.pop_back();
  return kept;
}

// ---------------------------------------------------------------- the switch

const e2e_case switch_cases[] = {
    {.name = "AnUnknownWordIsNamedAndTheRunGoesOn",
     .files = {{"s.c", "$define N 1\nN\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", crlf("1\n")}},
     .err = "ZPP_DIAGNOSTICS: unknown word colour\n",
     .environment = {words("colour")}},
    {.name = "EachUnknownWordIsNamedBesideKnownOnes",
     .files = {{"s.c", "$if\nx\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", crlf("x\n")}},
     .err = "ZPP_DIAGNOSTICS: unknown word Warnings\nZPP_DIAGNOSTICS: unknown word all\n"
            "s.c:1: warning: $if is no directive: it vanished with the byte after it, and the rest of its line is "
            "text\n",
     .environment = {words(" Warnings, warnings ,,all,")}},
    {.name = "AnEmptyValueChangesNothing",
     .files = {{"s.c", "$if\nx\n$include \"i.h\"\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "cannot open i.h\n",
     .status = 10,
     .environment = {words("")}},
};

// ---------------------------------------------------------------- locations

e2e_case located_failure(std::string name, file_list files, std::vector<std::string> args, std::string out,
                         std::string err) {
  // Every row built here ends with status 10 and expects no contents for s.p, so the failing
  // source must be named s.c. The caller puts the located message in out or err: the "cannot open"
  // and "cannot read" messages go to standard output, the others to standard error.
  return {.name = std::move(name), .files = std::move(files), .args = std::move(args),
          .outputs = {{"s.p", std::nullopt}}, .out = std::move(out), .err = std::move(err), .status = 10,
          .environment = {words("locations")}};
}

// Adds no line end of its own: line must carry its LF, or the count is not a count of lines.
std::string lines_of(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

std::string many_definitions(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "$define m" + std::to_string(i) + " v\n";
  return text;
}

// The located message of each row, and the same message without its place.
struct located_row {
  // Holds the name and files for both runs; the two strings below replace only its out and err in
  // the second.
  e2e_case with_place;
  std::string plain_out;
  std::string plain_err;
};

const located_row located_rows[] = {
    {located_failure("EndOfFileInADefineNamesTheDirectiveLine", {{"s.c", "a\nb\n$define A"}}, {"s.c"}, "",
                     "s.c:3: error parsing define\n"),
     "", "error parsing define\n"},
    {located_failure("ADefineRunningOverLinesNamesItsFirstLine", {{"s.c", "a\n$define A\n\n"}}, {"s.c"}, "",
                     "s.c:2: error parsing define\n"),
     "", "error parsing define\n"},
    {located_failure("AnIncludedFileIsNamedAsOpened", {{"s.c", "x\n$include \"i.h\"\n"}, {"i.h", "y\n$define X"}},
                     {"s.c"}, "", "./i.h:2: error parsing define\n"),
     "", "error parsing define\n"},
    {located_failure("AFileFromAnIncludeDirectory",
                     {{"s.c", "$include \"defs.h\"\n"}, {"inc/defs.h", "\n\n$include <stdio.h>\n"}}, {"-Iinc", "s.c"},
                     "", "inc/defs.h:3: invalid include\n"),
     "", "invalid include\n"},
    {located_failure("AnIncludedFileThatIsMissing", {{"s.c", "a\r\nb\r\n$include \"none.h\"\r\n"}}, {"s.c"},
                     "s.c:3: cannot open none.h\n", ""),
     "cannot open none.h\n", ""},
    {located_failure("ADefineNameTooLong", {{"s.c", "\n$define " + std::string(256, 'N') + " 1\n"}}, {"s.c"}, "",
                     "s.c:2: define name too long\n"),
     "", "define name too long\n"},
    {located_failure("ADefineValueTooLong", {{"s.c", "$define N " + std::string(64, 'v') + "\n"}}, {"s.c"}, "",
                     "s.c:1: define value too long\n"),
     "", "define value too long\n"},
    {located_failure("TooManyDefines", {{"s.c", many_definitions(8001)}}, {"s.c"}, "",
                     "s.c:8001: too many defines, limit is 8000\n"),
     "", "too many defines, limit is 8000\n"},
    {located_failure("AReadErrorNamesTheLineItStruck", {{"s.c", "a\n$include \"/proc/self/mem\"\n"}}, {"s.c"},
                     "/proc/self/mem:1: cannot read /proc/self/mem\n", ""),
     "cannot read /proc/self/mem\n", ""},
    // 70,000 lines fill more than one 64 KiB buffer, in code, in a comment
    // and in a directive whose operand lies across the refill.
    {located_failure("LinesAreCountedAcrossBuffers", {{"s.c", lines_of(70000, "x\n") + "$include i.h\n"}}, {"s.c"},
                     "", "s.c:70001: invalid include\n"),
     "", "invalid include\n"},
    {located_failure("LinesInACommentAreCounted",
                     {{"s.c", "/*\n" + lines_of(40000, "* x\n") + "*/\n$include i.h\n"}}, {"s.c"}, "",
                     "s.c:40003: invalid include\n"),
     "", "invalid include\n"},
    {located_failure("ADirectiveAcrossARefill",
                     {{"s.c", lines_of(65530, "\n") + "$define " + lines_of(20, "\n")}}, {"s.c"}, "",
                     "s.c:65531: error parsing define\n"),
     "", "error parsing define\n"},
};

// With locations on, the first two messages stay without a place, since no source is being read
// when they arise. The third row does have one: after the three lines of i.h the count must go
// back to that of s.c, giving s.c:3 for the missing j.h. These rows run only with the variable
// set.
const e2e_case unlocated_cases[] = {
    {.name = "ASourceThatCannotBeOpenedHasNoPlace",
     .files = {{"a.c", "a\n"}},
     .args = {"missing.c", "a.c"},
     .outputs = {{"a.p", crlf("a\n")}},
     .out = "missing.c\ncannot open missing.c\na.c\n",
     .status = 1,
     .environment = {words("locations")}},
    {.name = "TooManyIncludePathsHasNoPlace",
     .args = {"-I1", "-I2", "-I3", "-I4", "-I5", "-I6", "-I7", "-I8", "-I9", "-I10", "-I11", "-I12", "-I13", "-I14",
              "-I15", "-I16", "-I17", "a.c"},
     .err = "Too many include paths, limit is 16\n",
     .status = 6,
     .environment = {words("locations")}},
    {.name = "ThePlaceIsThatOfTheIncluderAgainAfterAnInclude",
     .files = {{"s.c", "$include \"i.h\"\n\n$include \"j.h\"\n"}, {"i.h", "1\n2\n3\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "s.c:3: cannot open j.h\n",
     .status = 10,
     .environment = {words("locations")}},
};

// ---------------------------------------------------------------- warnings

// A run that warns: the same outputs, messages and status as without.
struct warning_row {
  e2e_case c;  // with ZPP_DIAGNOSTICS=warnings; err holds the warnings after the plain err
  // What standard error must hold in the run without the variable. No row below sets it, so that
  // run must write nothing there.
  std::string plain_err = "";
};

// Expects the default status and an empty standard output, so it suits only runs that succeed; a
// fatal end needs a row written out in full. Empty warnings mean that the check is on and must
// stay silent. expected is given with LF line ends.
e2e_case warns(std::string name, file_list files, std::string expected, std::string warnings) {
  return {.name = std::move(name), .files = std::move(files), .args = {"s.c"}, .outputs = {{"s.p", crlf(expected)}},
          .err = std::move(warnings), .environment = {words("warnings")}};
}

const std::string no_directive = " is no directive: it vanished with the byte after it, and the rest of its line is text\n";
// "$define A 1" and blanks up to the end of the first read of 64 KiB; the
// first blank ends the value and is not written.
const std::string blanks_to_read_end(64 * 1024 - 11, ' ');
const std::string define_then_blanks_to_read_end = "$define A 1" + blanks_to_read_end;

// Follows the kind of thing left open, a comment or a literal. The place in front of it is the
// line where that was opened, not the end of the file.
const std::string still_open = " still open at the end of the file: no name after it was replaced\n";

const warning_row warning_rows[] = {
    {warns("ARedefinitionWithAnotherValue", {{"s.c", "$define N 10\n\n$define N 20\nN\n"}}, "\n10\n",
           "s.c:3: warning: N is already defined as 10: this definition, as 20, is ignored\n")},
    {warns("ARedefinitionWithTheSameValueIsFine", {{"s.c", "$define N 10\n$define N 10\nN\n"}}, "10\n", "")},
    {warns("ARedefinitionInAnIncludedFile",
           {{"s.c", "$define N 1\n$include \"i.h\"\nN\n"}, {"i.h", "\n$define N 2\n"}}, "\n\n1\n",
           "./i.h:2: warning: N is already defined as 1: this definition, as 2, is ignored\n")},
    {warns("KeywordsThatAreNoDirective", {{"s.c", "$ifdef X\nx\n$endif\n$ y\n"}}, "X\nx\ny\n",
           "s.c:1: warning: $ifdef" + no_directive + "s.c:3: warning: $endif" + no_directive + "s.c:4: warning: $" +
               no_directive)},
    {warns("TextAfterADefineValue", {{"s.c", "$define A 1 /* one */\n$define B 2\t;\nA B\n"}},
           "/* one */\n;\n1 2\n",
           "s.c:1: warning: text after the value of a $define is written to the output\n"
           "s.c:2: warning: text after the value of a $define is written to the output\n")},
    {warns("BlanksAfterADefineValueAreFine", {{"s.c", "$define A 1  \t\nA\n"}}, " \t\n1\n", "")},
    {warns("BlanksAfterADefineValueAtTheEndOfTheFileAreFine", {{"s.c", "$define A 1 \t"}}, "\t", "")},
    // The rest of the line is looked at in the next read too: blanks up to
    // the end of the first read are fine before an LF, not before text.
    {warns("BlanksAfterADefineValueUpToTheEndOfAReadAreFine", {{"s.c", define_then_blanks_to_read_end + "\nA\n"}},
           blanks_to_read_end.substr(1) + "\n1\n", "")},
    {warns("TextAfterADefineValueInTheNextRead", {{"s.c", define_then_blanks_to_read_end + "x\nA\n"}},
           blanks_to_read_end.substr(1) + "x\n1\n", "s.c:1: warning: text after the value of a $define is written to the output\n")},
    {warns("AnApostropheInCodeOpensALiteral", {{"s.c", "$define N 1\nN\ndon't N\nN\n"}}, "1\ndon't N\nN\n",
           "s.c:3: warning: single-quoted literal" + still_open)},
    {warns("AStringStillOpenInAnIncludedFile",
           {{"s.c", "$define N 1\n$include \"i.h\"\nN\n"}, {"i.h", "a\nb \"N\nN\n"}}, "a\nb \"N\nN\n\n1\n",
           "./i.h:2: warning: double-quoted literal" + still_open)},
    {warns("ACommentStillOpen", {{"s.c", "x /* ok */\n\n/* N\nN"}}, "x /* ok */\n\n/* N\nN",
           "s.c:3: warning: comment" + still_open)},
    {warns("AQuoteAsAKeywordDelimiterOpensALiteral", {{"s.c", "$if\"x\nN\n"}}, "x\nN\n",
           "s.c:1: warning: $if" + no_directive + "s.c:1: warning: double-quoted literal" + still_open)},
    {warns("AWarningOfAFileIncludedTwiceIsGivenOnce",
           {{"s.c", "$include \"i.h\"\n$include \"i.h\"\n"}, {"i.h", "$else\n"}}, "\n\n",
           "./i.h:1: warning: $else" + no_directive)},
    {warns("ACleanFileGetsNone",
           {{"s.c", "$define N 1\n$include \"i.h\"\nint a = N; /* N's */ char *s = \"N\\\"\"; char c = '\\'';\n"},
            {"i.h", "$define M 2\nM\n"}},
           "2\n\nint a = 1; /* N's */ char *s = \"N\\\"\"; char c = '\\'';\n", "")},
    // Warnings come before the message of a fatal end, which stays as it is.
    {{.name = "AWarningBeforeAFatalEnd",
      .files = {{"s.c", "$undef X\n$include \"none.h\"\n"}},
      .args = {"s.c"},
      .outputs = {{"s.p", std::nullopt}},
      .out = "cannot open none.h\n",
      .err = "s.c:1: warning: $undef" + no_directive,
      .status = 10,
      .environment = {words("warnings")}}},
};

// ---------------------------------------------------------------- lines

// A run with line markers: expected is the output (LF line ends) with its
// markers; without them it is the plain run's output.
struct marker_row {
  // The rows fill these fields by position, so a new field belongs at the end, with a default
  // value.
  std::string name;
  file_list files;
  // The only text given for the main output: the plain run's text is derived from it by taking the
  // markers out, so the two cannot disagree.
  std::string expected;
  std::vector<std::string> args = {"s.c"};
  // The output that expected describes; a row whose source is not s.c must set it together with
  // args.
  std::string output = "s.p";
  std::string out = "";  // standard output: the echo of the names of two sources or more
  std::vector<std::pair<std::string, std::string>> other_outputs = {};  // path, marked text
};

const marker_row marker_rows[] = {
    {"TheOutputStartsWithTheSourceName", {{"s.c", "a\nb\n"}}, "#line 1 \"s.c\"\na\nb\n"},
    {"AnEmptySourceGetsNone", {{"s.c", ""}}, ""},
    {"ASourceOfDefinitionsOnlyGetsNone", {{"s.c", "$define A 1\n$define B 2\n"}}, ""},
    {"DefinitionsThatLeftNothing", {{"s.c", "a\n$define A 1\n$define B 2\nA B\n"}},
     "#line 1 \"s.c\"\na\n#line 4 \"s.c\"\n1 2\n"},
    {"ADefineFollowedByTextKeepsItsLine", {{"s.c", "a\n$define A 1 x\nA\n"}}, "#line 1 \"s.c\"\na\nx\n1\n"},
    {"ADefineNameRunningOverALine", {{"s.c", "$define A\nB 1 x\nA\nB\n"}}, "#line 2 \"s.c\"\nx\nA\nB\n"},
    {"AnIncludedFileAndTheIncluderResuming", {{"s.c", "a\n$include \"i.h\"\nb\n"}, {"i.h", "i\n"}},
     "#line 1 \"s.c\"\na\n#line 1 \"./i.h\"\ni\n\n#line 3 \"s.c\"\nb\n"},
    {"AHeaderOfDefinitionsOnlyNeedsNoMarker", {{"s.c", "a\n$include \"d.h\"\nb\n"}, {"d.h", "$define X 1\n"}},
     "#line 1 \"s.c\"\na\n\nb\n"},
    {"NestedIncludesFromAnIncludeDirectory",
     {{"s.c", "$include \"a.h\"\ns\n"}, {"inc/a.h", "$define Q 1\na\n$include \"b.h\"\nQ\n"}, {"inc/b.h", "b\n"}},
     "#line 2 \"inc/a.h\"\na\n#line 1 \"inc/b.h\"\nb\n\n#line 4 \"inc/a.h\"\n1\n\n#line 2 \"s.c\"\ns\n",
     {"-Iinc", "s.c"}},
    // The last line of a header without LF joins the includer's line; the
    // marker waits for the next line start.
    {"AHeaderWithoutAFinalNewline", {{"s.c", "$include \"i.h\"\nb\nc\n"}, {"i.h", "x\ntail"}},
     "#line 1 \"./i.h\"\nx\ntail\n#line 2 \"s.c\"\nb\nc\n"},
    // A marker inside a comment or after an escaped LF would not be seen.
    {"TheMarkerWaitsForALineOfCode",
     {{"s.c", "$include \"i.h\" /* a\nb */ x\\\ny\nz\n"}, {"i.h", "tail"}},
     "#line 1 \"./i.h\"\ntail /* a\nb */ x\\\ny\n#line 4 \"s.c\"\nz\n"},
    {"ABackslashInANameIsEscaped", {{"s.c", "$include \"sub\\i.h\"\n"}, {"sub/i.h", "$define X 1\nq\n"}},
     "#line 2 \"./sub\\\\i.h\"\nq\n\n"},
    {"AQuoteInANameIsEscaped", {{"q\"b.c", "q\n"}}, "#line 1 \"q\\\"b.c\"\nq\n", {"q\"b.c"}, "q\"b.p"},
    {"CrLfSourcesCountOneLinePerLine", {{"s.c", "a\r\n$define A 1\r\nA\r\n"}}, "#line 1 \"s.c\"\na\n#line 3 \"s.c\"\n1\n"},
    // b.p's stream takes the place of a.p's, whose last byte was no LF: the
    // new output starts at a line start all the same.
    {"EachOutputOfARunStartsWithItsMarker", {{"a.c", "$define A 1\nA"}, {"b.c", "b\n"}}, "#line 2 \"a.c\"\n1",
     {"a.c", "b.c"}, "a.p", "a.c\nb.c\n", {{"b.p", "#line 1 \"b.c\"\nb\n"}}},
};

// ---------------------------------------------------------------- the tests

class DiagnosticsCase : public testing::TestWithParam<e2e_case> {};
// One run per row, with no second run without the variable: these rows state their full result for
// the value they set.
TEST_P(DiagnosticsCase, GivesTheExpectedResults) { run_case(GetParam()); }
// The two tables share a fixture because both hold plain e2e_case rows; the prefixes Switch and
// Unlocated must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Switch, DiagnosticsCase, testing::ValuesIn(switch_cases), case_name());
INSTANTIATE_TEST_SUITE_P(Unlocated, DiagnosticsCase, testing::ValuesIn(unlocated_cases), case_name());

// Names the tests of all three row types. Googletest calls it with an info object whose param is
// the row, and the type of that row decides at compile time where the name is found.
struct row_name {
  // Has to be a template: only then are the branches not chosen left uncompiled, and each of them
  // names a member that the other row types lack.
  template <typename Info>
  std::string operator()(const Info& info) const {
    // True for marker_row, which has a name of its own.
    if constexpr (requires { info.param.name; }) {
      return info.param.name;
    } else if constexpr (requires { info.param.with_place; }) {
      // A located_row keeps its name in the run with the variable set.
      return info.param.with_place.name;
    } else {
      // Left for warning_row. A new row type with neither name nor with_place ends up here and
      // does not compile unless it has a c with a name.
      return info.param.c.name;
    }
  }
};

// Rows print as their names, so the test list shows no bytes of the rows.
void PrintTo(const located_row& row, std::ostream* os) { *os << row.with_place.name; }
// Googletest finds PrintTo by the type of its argument, so each overload must stay in the
// namespace of its row type; elsewhere it would be passed over without an error.
void PrintTo(const warning_row& row, std::ostream* os) { *os << row.c.name; }
void PrintTo(const marker_row& row, std::ostream* os) { *os << row.name; }

// Each row type needs its own fixture, since TestWithParam fixes the type GetParam returns.
class LocatedMessage : public testing::TestWithParam<located_row> {};
// Runs the row twice, first with locations on and then without the variable. Files, arguments,
// outputs and status are shared, so the place in front of the message is the only difference
// allowed.
TEST_P(LocatedMessage, NamesFileAndLineOnlyWhenAsked) {
  const located_row& row = GetParam();
  run_case(row.with_place);
  // A skip inside run_case returns only from run_case, so the test must look for it itself before
  // it starts the second run.
  if (IsSkipped()) return;  // a row this host cannot run
  run_case(without_diagnostics(row.with_place, row.plain_out, row.plain_err));
}
INSTANTIATE_TEST_SUITE_P(Locations, LocatedMessage, testing::ValuesIn(located_rows), row_name());

class Warning : public testing::TestWithParam<warning_row> {};
// The second run reuses the row's outputs, status and standard output unchanged; only the expected
// standard error is replaced, by the text without warnings.
TEST_P(Warning, ChangesNothingButStandardError) {
  const warning_row& row = GetParam();
  run_case(row.c);
  if (IsSkipped()) return;
  // row.c.out is passed on as it is: a message on standard output, such as "cannot open none.h",
  // must be the same with and without warnings.
  run_case(without_diagnostics(row.c, row.c.out, row.plain_err));
}
INSTANTIATE_TEST_SUITE_P(Warnings, Warning, testing::ValuesIn(warning_rows), row_name());

class LineMarkers : public testing::TestWithParam<marker_row> {};
// Builds both runs from one marked text: the first expects it as written, the second expects it
// with the "#line" lines removed.
TEST_P(LineMarkers, AreTheOnlyDifference) {
  const marker_row& row = GetParam();
  // Standard error is left at its default and the status too: markers must not bring any message
  // with them.
  e2e_case marked{.name = row.name, .files = row.files, .args = row.args,
                  .outputs = {{row.output, crlf(row.expected)}}, .out = row.out, .environment = {words("lines")}};
  // Further outputs of the same run, such as b.p beside a.p, are checked with their own markers.
  for (const auto& [path, text] : row.other_outputs) marked.outputs.push_back({path, crlf(text)});
  run_case(marked);
  if (IsSkipped()) return;
  // Takes over files, arguments and the echo of source names; its outputs still hold markers and
  // are replaced next.
  e2e_case plain = without_diagnostics(marked, row.out, "");
  plain.outputs = {{row.output, crlf(without_markers(row.expected))}};
  for (const auto& [path, text] : row.other_outputs) plain.outputs.push_back({path, crlf(without_markers(text))});
  run_case(plain);
}
INSTANTIATE_TEST_SUITE_P(Lines, LineMarkers, testing::ValuesIn(marker_rows), row_name());

// All three words at once: located message, warnings and markers together.
TEST(AllWords, WorkTogether) {
  run_case({.name = "AllThree",
            .files = {{"s.c", "$define N 1\n$define N 2\nN\n$include \"i.h\"\n"}, {"i.h", "'\n$include x\n"}},
            .args = {"s.c"},
            .outputs = {{"s.p", crlf("#line 3 \"s.c\"\n1\n#line 1 \"./i.h\"\n'\n$include x\n\n")}},
            .err = "s.c:2: warning: N is already defined as 1: this definition, as 2, is ignored\n"
                   "./i.h:1: warning: single-quoted literal" + still_open,
            .environment = {words("locations,warnings,lines")}});
  // Here i.h starts with x instead of an apostrophe, so "$include x" is read as a directive and
  // fails at ./i.h:2. The warning of s.c comes before that message, and the words stand in another
  // order than above, which must make no difference.
  run_case({.name = "AllThreeFailing",
            .files = {{"s.c", "$define N 1\n$if\n$include \"i.h\"\n"}, {"i.h", "x\n$include x\n"}},
            .args = {"s.c"},
            .outputs = {{"s.p", std::nullopt}},
            .err = "s.c:2: warning: $if" + no_directive + "./i.h:2: invalid include\n",
            .status = 10,
            .environment = {words("lines,warnings,locations")}});
}

// ---------------------------------------------------------------- a C compiler

namespace fs = std::filesystem;

// Each error of the program names an undeclared identifier of its own,
// which says where it stands: e_prog_5 is in prog.c on line 5. The
// compiler, reading prog.p, must report every one there.
TEST(LineMarkersForACompiler, PutEveryErrorAtItsSourceLine) {
  // The shell gives a status other than 0 when there is no gcc, and the test is then skipped, not
  // failed.
  if (std::system("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gcc is not installed";
  // Must live to the end of the test: its destructor removes the sources, prog.p and errors.txt.
  const scratch_directory scratch;
  const fs::path work = scratch.work();
  // The numbers at the right are the source lines that the names repeat; moving a line means
  // renaming its identifier. The declared name has an underscore at its end, so the name without
  // it stays undeclared. Each one is used once, so each gives one error. Definition lines vanish
  // from prog.p, so without markers the compiler would count too few lines.
  write_file(work / "prog.c",
             "$include \"defs.h\"\n"                                  // 1
             "$define LIMIT 3\n"                                      // 2
             "$define TYPE int\n"                                     // 3
             "TYPE table[LIMIT];\n"                                   // 4
             "TYPE e_prog_5_ = e_prog_5;\n"                           // 5
             "$include \"tail.h\"\n"                                  // 6
             "TYPE e_prog_7_ = e_prog_7;\n"                           // 7
             "/* a comment\n   over lines */\n"                       // 8, 9
             "$define ZERO 0\n"                                       // 10
             "TYPE e_prog_11_ = e_prog_11 + ZERO;\n");                // 11
  write_file(work / "inc/defs.h",
             "$define WORD long\n"                                    // 1
             "WORD e_defs_2_ = e_defs_2;\n"                           // 2
             "$include \"deep.h\"\n"                                  // 3
             "$define OTHER short\n"                                  // 4
             "\n"                                                     // 5
             "OTHER e_defs_6_ = e_defs_6;\n");                        // 6
  write_file(work / "inc/deep.h", "$define D double\nD e_deep_2_ = e_deep_2;\n");
  write_file(work / "inc/tail.h", "int e_tail_1_ = e_tail_1;\nint last_ = 1;");  // no final LF
  // The assignments apply to this one command only. The quotes keep paths with blanks whole.
  const std::string zpp = std::string("cd '") + work.string() + "' && ZIRVOTMP=/tmp ZPP_DIAGNOSTICS=lines '" +
                          ZPP_BINARY + "' -Iinc prog.c";
  // Stops the test here on failure, since the compiler would have no finished prog.p to read.
  ASSERT_EQ(std::system(zpp.c_str()), 0);
  // LC_ALL=C keeps the messages in English with plain apostrophes, which the search below relies
  // on. "-x c" is needed because gcc does not take a .p file for C.
  const std::string gcc = "cd '" + work.string() + "' && LC_ALL=C gcc -fsyntax-only -x c prog.p 2>errors.txt";
  ASSERT_NE(std::system(gcc.c_str()), 0) << "the program has errors";

  // "file:line:column: error: 'e_prog_5' undeclared ...": the place the
  // compiler gives, file and line, must be the one the name tells.
  const std::map<std::string, std::string> files = {
      {"prog", "prog.c"}, {"defs", "inc/defs.h"}, {"deep", "inc/deep.h"}, {"tail", "inc/tail.h"}};
  // Lines without an undeclared e_ name, such as the source excerpts gcc prints, are passed over
  // in the loop.
  std::istringstream errors(read_file(work / "errors.txt"));
  std::vector<std::string> found;
  for (std::string line; std::getline(errors, line);) {
    const auto quote = line.find(": error: 'e_");
    // When quote was not found, the search starts at npos and finds nothing either, so one check
    // after both is enough.
    const auto closing = line.find("' undeclared", quote);
    if (quote == std::string::npos || closing == std::string::npos) continue;
    // ": error: '" is 10 characters long, so the name starts 10 after quote; the length takes off
    // the same 10.
    const std::string name = line.substr(quote + 10, closing - quote - 10);  // e_prog_5
    // Looks for the underscore after the file part, skipping "e_". In e_prog_5 it is at 6, so the
    // file part is "prog", the rest is "5" and told becomes "prog.c:5". An unknown file part makes
    // at() throw, which fails the test.
    const auto file_end = name.find('_', 2);
    const std::string told = files.at(name.substr(2, file_end - 2)) + ":" + name.substr(file_end + 1);
    // Starts just before the colon that quote points at and so finds the one in front of the
    // column: "prog.c:5:17: error: ..." is cut to "prog.c:5".
    const auto column = line.rfind(':', quote - 1);  // file:line:column
    found.push_back(name);
    // EXPECT, not ASSERT, so that one wrong place does not hide the others.
    EXPECT_EQ(line.substr(0, column), told) << line;
  }
  // In the order of the text in prog.p, with included files where they were included: deep.h's
  // error lies between the two of defs.h.
  const std::vector<std::string> expected = {"e_defs_2", "e_deep_2", "e_defs_6", "e_prog_5",
                                             "e_tail_1", "e_prog_7", "e_prog_11"};
  // The loop checks only the errors it meets; this comparison also catches one that is missing,
  // repeated or out of order, and shows all of the compiler's messages.
  EXPECT_EQ(found, expected) << read_file(work / "errors.txt");
}

}  // namespace
