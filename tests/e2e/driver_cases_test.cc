// The command line end to end: no arguments, the version line, echoing of
// names, skipped files and the exit status, -I options, output naming, and
// outputs and store files that cannot be made or written.
#include <gtest/gtest.h>

#include <string>

#include "e2e_case.h"

namespace {

const std::string long_stem(200, 'a');
const std::string too_long_argument(5000, 'b');
// Names of abc.c in the work directory, "c:." and slashes before it, that
// just fit the room for an output name (4,095 bytes and a terminator) and
// are one byte too long for it. Without the drive prefix the host would
// refuse the longer one itself.
const std::string name_that_fits = "c:." + std::string(4095 - 8, '/') + "abc.c";
const std::string name_one_byte_over = "c:." + std::string(4096 - 8, '/') + "abc.c";
const std::string name_over_64_kib(70000, 'n');
// Text whose output fills several output buffers of 256 KiB, so that full
// buffers go out while the scan goes on.
std::string several_output_buffers() {
  std::string text;
  while (text.size() < 700 * 1024) text += "some text of a line\n";
  return text;
}

const e2e_case driver_cases[] = {
    {.name = "NoArgumentsDoNothing"},
    {.name = "VersionAloneIsReported", .args = {"-version"}, .out = "3.2-860623 RARIROR   MULTI-USR 01\n"},
    {.name = "VersionWithAFileIsAFileName",
     .files = {{"a.c", "a\n"}},
     .args = {"-version", "a.c"},
     .outputs = {{"a.p", crlf("a\n")}},
     .out = "-version\ncannot open -version\na.c\n",
     .status = 1},
    {.name = "OneFileIsNotEchoed", .files = {{"a.c", "a\n"}}, .args = {"a.c"}, .outputs = {{"a.p", crlf("a\n")}}},
    {.name = "EveryNameIsEchoedAndAMissingOneSkipped",
     .files = {{"a.c", "a\n"}, {"b.c", "b\n"}},
     .args = {"a.c", "missing.c", "b.c"},
     .outputs = {{"a.p", crlf("a\n")}, {"b.p", crlf("b\n")}},
     .out = "a.c\nmissing.c\ncannot open missing.c\nb.c\n",
     .status = 1},
    {.name = "IncludeOptionsAreNotFileNames",
     .files = {{"a.c", "a\n"}},
     .args = {"-Ix", "a.c", "-Iy"},
     .outputs = {{"a.p", crlf("a\n")}}},
    {.name = "EachFileHasItsOwnDefinitions",
     .files = {{"a.c", "$define N 1\nN\n"}, {"b.c", "N\n$define N 2\nN\n"}},
     .args = {"a.c", "b.c"},
     .outputs = {{"a.p", crlf("1\n")}, {"b.p", crlf("N\n2\n")}},
     .out = "a.c\nb.c\n"},
    // Sources that include one header of definitions first: each sees the
    // header's definitions and its own, never those of another source, also
    // when the header is the same file read again, a copy of it, or one that
    // differs from it by a byte.
    {.name = "SourcesSharingAHeaderEachHaveTheirOwnDefinitions",
     .files = {{"h.h", "$define A 1\n$define B 2\n"},
               {"copy.h", "$define A 1\n$define B 2\n"},
               {"other.h", "$define A 1\n$define B 3\n"},
               {"a.c", "$include \"h.h\"\n$define C 3\nA B C\n"},
               {"b.c", "$include \"h.h\"\nA B C\n"},
               {"c.c", "A B C\n"},
               {"d.c", "$include \"copy.h\"\nA B C\n"},
               {"e.c", "$define A 5\n$include \"h.h\"\nA B C\n"},
               {"f.c", "$include \"other.h\"\nA B C\n"},
               {"g.c", "$include \"h.h\"\nA B C\n"}},
     .args = {"a.c", "b.c", "b.c", "c.c", "d.c", "e.c", "f.c", "g.c"},
     .outputs = {{"a.p", crlf("\n1 2 3\n")},
                 {"b.p", crlf("\n1 2 C\n")},
                 {"c.p", crlf("A B C\n")},
                 {"d.p", crlf("\n1 2 C\n")},
                 {"e.p", crlf("\n5 2 C\n")},
                 {"f.p", crlf("\n1 3 C\n")},
                 {"g.p", crlf("\n1 2 C\n")}},
     .out = "a.c\nb.c\nb.c\nc.c\nd.c\ne.c\nf.c\ng.c\n"},
    // The header that the first source read is read again by the next one
    // as it is then: rewritten in between, to bytes of the same size, by the
    // output of a source (D puts a define line into it), or shadowed by an
    // output that an earlier directory of the search now holds.
    {.name = "AHeaderRewrittenBetweenTwoSourcesIsReadAsItIsThen",
     .files = {{"h.p", crlf("$define A 1\n")},
               {"a.c", "$include \"h.p\"\nA\n"},
               {"h.c", "$define D $define\nD A 2\n"},
               {"b.c", "$include \"h.p\"\nA\n"}},
     .args = {"a.c", "h.c", "b.c"},
     .outputs = {{"a.p", crlf("\n1\n")}, {"h.p", crlf("$define A 2\n")}, {"b.p", crlf("\n2\n")}},
     .out = "a.c\nh.c\nb.c\n"},
    {.name = "AHeaderFoundFurtherAlongGivesWayToAFileThatAppearsEarlier",
     .files = {{"inc/x.p", "$define A 1\n"},
               {"a.c", "$include \"x.p\"\nA\n"},
               {"x.c", "$define D $define\nD A 2\n"},
               {"b.c", "$include \"x.p\"\nA\n"}},
     .args = {"-Iinc", "a.c", "x.c", "b.c"},
     .outputs = {{"a.p", crlf("\n1\n")}, {"x.p", crlf("$define A 2\n")}, {"b.p", crlf("\n2\n")}},
     .out = "a.c\nx.c\nb.c\n"},
    // A header read by an earlier source is still refused when it is the
    // output being written.
    {.name = "AHeaderReadBeforeIsRefusedWhenItIsTheOutput",
     .files = {{"h.p", "$define A 1\n"}, {"a.c", "$include \"h.p\"\nA\n"}, {"h.c", "$include \"h.p\"\n"}},
     .args = {"a.c", "h.c"},
     .outputs = {{"a.p", crlf("\n1\n")}, {"h.p", std::nullopt}},
     .out = "a.c\nh.c\ncannot open h.p\n",
     .status = 10},
    {.name = "TheLastCharacterBecomesP",
     .files = {{"x", "one\n"}, {long_stem + ".c", "long\n"}, {"dir.d/f.h", "h\n"}},
     .args = {"x", long_stem + ".c", "dir.d/f.h"},
     .outputs = {{"p", crlf("one\n")}, {long_stem + ".p", crlf("long\n")}, {"dir.d/f.p", crlf("h\n")}},
     .out = "x\n" + long_stem + ".c\ndir.d/f.h\n"},
    {.name = "AnExistingOutputIsReplaced",
     .files = {{"a.c", "new\n"}, {"a.p", "old old old\n"}},
     .args = {"a.c"},
     .outputs = {{"a.p", crlf("new\n")}}},
    {.name = "AShorterNameAfterALongerOneIsItself",
     .files = {{"aaaap.c", "first\n"}, {"b.c", "second\n"}},
     .args = {"aaaap.c", "b.c"},
     .outputs = {{"aaaap.p", crlf("first\n")}, {"b.p", crlf("second\n")}},
     .out = "aaaap.c\nb.c\n"},
    {.name = "ANameThatJustFitsIsProcessed",
     .files = {{"abc.c", "abc\n"}},
     .args = {name_that_fits},
     .outputs = {{"abc.p", crlf("abc\n")}}},
    {.name = "ANameOneByteTooLongIsNotOpened",
     .files = {{"abc.c", "abc\n"}},
     .args = {name_one_byte_over},
     .out = "cannot open " + name_one_byte_over + "\n",
     .status = 1},
    {.name = "AnArgumentTooLongForAnyFileIsNotOpened",
     .args = {too_long_argument},
     .out = "cannot open " + too_long_argument + "\n",
     .status = 1},
    // A message over 64 KiB goes out whole and leaves standard output working.
    {.name = "AMessageOverSixtyFourKiBIsWrittenAndLaterOnesStillAppear",
     .files = {{"a.c", "a\n"}},
     .args = {name_over_64_kib, "a.c", "missing.c"},
     .outputs = {{"a.p", crlf("a\n")}},
     .out = name_over_64_kib + "\ncannot open " + name_over_64_kib + "\na.c\nmissing.c\ncannot open missing.c\n",
     .status = 1},

    // Sources that would be their own output are left alone.
    {.name = "ASourceEndingInPIsNotOverwritten",
     .files = {{"prog.p", "keep me\n"}, {"b.c", "b\n"}},
     .args = {"prog.p", "b.c"},
     .outputs = {{"b.p", crlf("b\n")}},
     .out = "prog.p\nwill not overwrite prog.p\nb.c\n",
     .status = 1},
    {.name = "ASourceNamedPIsNotOverwritten",
     .files = {{"p", "keep me\n"}},
     .args = {"p"},
     .out = "will not overwrite p\n",
     .status = 1},
    {.name = "AnOutputLinkedToTheSourceIsRefused",
     .files = {{"x.c", "keep me\n"}},
     .args = {"x.c"},
     .out = "will not overwrite x.c\n",
     .status = 1,
     .links = {{"x.p", "x.c"}}},
    // A second name of a writable source in another directory: opening the
    // output for writing would succeed, and would empty the source.
    {.name = "AnOutputHardLinkedToTheSourceIsRefused",
     .files = {{"src/main.c", "keep me\n"}},
     .args = {"src/main.c"},
     .out = "will not overwrite src/main.c\n",
     .status = 1,
     .hard_links = {{"src/main.p", "src/main.c"}}},
    // The output name is a second name of the source, which is read-only:
    // where the open for writing fails (on Windows, and on POSIX for all but
    // root) the source must still be told from an output that cannot be
    // made.
    {.name = "AnOutputHardLinkedToAReadOnlySourceIsRefused",
     .files = {{"x.c", "keep me\n"}},
     .args = {"x.c"},
     .out = "will not overwrite x.c\n",
     .status = 1,
     .hard_links = {{"x.p", "x.c"}},
     .read_only = {"x.c"}},

    // -I options.
    {.name = "SixteenIncludeOptionsAreAccepted",
     .files = {{"a.c", "$include \"i.h\"\n"}, {"16/i.h", "sixteen\n"}},
     .args = {"-I1", "-I2", "-I3", "-I4", "-I5", "-I6", "-I7", "-I8", "-I9", "-I10", "-I11", "-I12", "-I13",
              "-I14", "-I15", "-I16", "a.c"},
     .outputs = {{"a.p", crlf("sixteen\n\n")}}},
    {.name = "TheSeventeenthIncludeOptionEndsTheRun",
     .files = {{"a.c", "a\n"}},
     .args = {"a.c", "-I1", "-I2", "-I3", "-I4", "-I5", "-I6", "-I7", "-I8", "-I9", "-I10", "-I11", "-I12",
              "-I13", "-I14", "-I15", "-I16", "-I17"},
     .outputs = {{"a.p", std::nullopt}},
     .err = "Too many include paths, limit is 16\n",
     .status = 6},

    // Outputs and store files that cannot be made or written.
    {.name = "AnOutputThatCannotBeCreatedIsLeftAlone",
     .files = {{"x.c", "x\n"}, {"x.p/keep", "kept\n"}},
     .args = {"x.c"},
     .out = "cannot creat x.p\n",
     .status = 10},
    {.name = "AFatalErrorKeepsEarlierOutputs",
     .files = {{"a.c", "a\n"}, {"b.c", "b\n$include \"none.h\"\n"}},
     .args = {"a.c", "b.c"},
     .outputs = {{"a.p", crlf("a\n")}, {"b.p", std::nullopt}},
     .out = "a.c\nb.c\ncannot open none.h\n",
     .status = 10},
    {.name = "AFailedOutputWriteIsReported",
     .files = {{"s.c", "text\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "cannot write s.p\n",
     .status = 10,
     .links = {{"s.p", "/dev/full"}}},
    // A full buffer that failed to go out while the scan went on is told at
    // the next call on a file: the close, or here the include's open, which
    // must not be reached as if nothing had failed.
    {.name = "AFailedWriteOfAFullBufferIsReported",
     .files = {{"s.c", several_output_buffers()}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "cannot write s.p\n",
     .status = 10,
     .links = {{"s.p", "/dev/full"}}},
    {.name = "AFailedWriteOfAFullBufferIsReportedBeforeALaterError",
     .files = {{"s.c", several_output_buffers() + "$include \"none.h\"\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "cannot write s.p\n",
     .status = 10,
     .links = {{"s.p", "/dev/full"}}},
    {.name = "AMissingStoreDirectoryEndsTheRun",
     .files = {{"s.c", "text\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "cannot creat temp file\n",
     .status = 10,
     .store_directory = "tx"},
    {.name = "ALinkPlantedAtTheStoreNameIsPassedBy",
     .files = {{"s.c", "$define A 1\nA\n"}, {"victim", "secret\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", crlf("1\n")}},
     .planted_store_names = 1},
    {.name = "AllStoreNamesTakenEndsTheRun",
     .files = {{"s.c", "text\n"}, {"victim", "secret\n"}},
     .args = {"s.c"},
     .outputs = {{"s.p", std::nullopt}},
     .out = "cannot creat temp file\n",
     .status = 10,
     .planted_store_names = 100},
};

class DriverCase : public testing::TestWithParam<e2e_case> {};

TEST_P(DriverCase, GivesTheExpectedResults) { run_case(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Driver, DriverCase, testing::ValuesIn(driver_cases), case_name());

}  // namespace
