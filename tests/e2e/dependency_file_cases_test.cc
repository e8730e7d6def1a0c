// The dependency file end to end: one make rule per finished output, naming
// its source and every file it included once, with make's special bytes
// escaped; nothing when ZPP_DEPFILE is unset; emptied at the start of a run;
// no rule for an output that was not finished.
#include <gtest/gtest.h>

#include <string>

#include "e2e_case.h"

namespace {

// Used as one environment entry of a row; the relative name is the deps.d that the rows list among
// their outputs. It must stay above the table, since namespace-scope objects of one file are
// initialised in the order they are defined and the rows copy it.
const std::pair<std::string, std::string> depfile_variable = {"ZPP_DEPFILE", "deps.d"};

// Expected deps.d texts are not passed through crlf, unlike the .p texts: the rules end in plain
// LF on every host. Files are named in the order they are first included. In the second row h is
// read three times, twice from a.c and once through inc/g, so its x appears three times in a.p,
// yet the rule is "a.p: a.c ./h ./inc/g". The escaping row turns a blank into backslash blank, $
// into $$ and # into \#. In the last row a.p is complete although writing the rules fails.
const e2e_case dependency_file_cases[] = {
    {.name = "UnsetWritesNothing",
     .files = {{"a.c", "$include \"h\"\n"}, {"h", "x\n"}},
     .args = {"a.c"},
     .outputs = {{"a.p", crlf("x\n\n")}}},
    {.name = "OneRulePerOutputWithEveryIncludeOnce",
     .files = {{"a.c", "$include \"h\"\n$include \"inc/g\"\n$include \"h\"\n"},
               {"h", "x\n"},
               {"inc/g", "$include \"h\"\n"},
               {"b.c", "b\n"}},
     .args = {"a.c", "b.c"},
     .outputs = {{"a.p", crlf("x\n\nx\n\n\nx\n\n")},
                 {"b.p", crlf("b\n")},
                 {"deps.d", "a.p: a.c ./h ./inc/g\nb.p: b.c\n"}},
     .out = "a.c\nb.c\n",
     .environment = {depfile_variable}},
    // A header of definitions read again, or a copy of it, is still named
    // for every source that includes it.
    {.name = "AHeaderOfDefinitionsIsNamedForEverySource",
     .files = {{"a.c", "$include \"h\"\n"}, {"b.c", "$include \"h\"\n"}, {"c.c", "$include \"g\"\n"},
               {"h", "$define A 1\n"}, {"g", "$define A 1\n"}},
     .args = {"a.c", "b.c", "c.c"},
     .outputs = {{"a.p", crlf("\n")},
                 {"b.p", crlf("\n")},
                 {"c.p", crlf("\n")},
                 {"deps.d", "a.p: a.c ./h\nb.p: b.c ./h\nc.p: c.c ./g\n"}},
     .out = "a.c\nb.c\nc.c\n",
     .environment = {depfile_variable}},
    {.name = "IncludesFromOptionDirectoriesAreNamedAsOpened",
     .files = {{"a.c", "$include \"h\"\n"}, {"d/h", "x\n"}},
     .args = {"-Id", "a.c"},
     .outputs = {{"a.p", crlf("x\n\n")}, {"deps.d", "a.p: a.c d/h\n"}},
     .environment = {depfile_variable}},
    {.name = "BlanksHashAndDollarAreEscapedForMake",
     .files = {{"my file.c", "$include \"x$#.h\"\n"}, {"x$#.h", "x\n"}},
     .args = {"my file.c"},
     .outputs = {{"my file.p", crlf("x\n\n")}, {"deps.d", "my\\ file.p: my\\ file.c ./x$$\\#.h\n"}},
     .environment = {depfile_variable}},
    {.name = "AnOldFileIsEmptiedAtTheStart",
     .files = {{"a.c", "a\n"}, {"deps.d", "stale: rule\n"}},
     .args = {"a.c"},
     .outputs = {{"a.p", crlf("a\n")}, {"deps.d", "a.p: a.c\n"}},
     .environment = {depfile_variable}},
    {.name = "ASkippedSourceGetsNoRule",
     .files = {{"a.c", "a\n"}},
     .args = {"missing.c", "a.c"},
     .outputs = {{"a.p", crlf("a\n")}, {"deps.d", "a.p: a.c\n"}},
     .out = "missing.c\ncannot open missing.c\na.c\n",
     .status = 1,
     .environment = {depfile_variable}},
    {.name = "AFailedSourceGetsNoRule",
     .files = {{"a.c", "a\n"}, {"b.c", "$include \"missing\"\n"}},
     .args = {"a.c", "b.c"},
     .outputs = {{"a.p", crlf("a\n")}, {"b.p", std::nullopt}, {"deps.d", "a.p: a.c\n"}},
     .out = "a.c\nb.c\ncannot open missing\n",
     .status = 10,
     .environment = {depfile_variable}},
    {.name = "AnUnwritableFileEndsTheRunBeforeAnySource",
     .files = {{"a.c", "a\n"}},
     .args = {"a.c"},
     .outputs = {{"a.p", std::nullopt}},
     .out = "cannot creat nodir/deps.d\n",
     .status = 10,
     .environment = {{"ZPP_DEPFILE", "nodir/deps.d"}}},
    {.name = "AFullDiskIsReported",
     .files = {{"a.c", "a\n"}},
     .args = {"a.c"},
     .outputs = {{"a.p", crlf("a\n")}},
     .out = "cannot write full.d\n",
     .status = 10,
     .links = {{"full.d", "/dev/full"}},
     .environment = {{"ZPP_DEPFILE", "full.d"}}},
};

// The empty fixture fixes the parameter type and gives these rows a suite name of their own in the
// test list.
class DependencyFile : public testing::TestWithParam<e2e_case> {};

// Each row is a complete run with its expected results, so the body only hands it to run_case.
TEST_P(DependencyFile, Run) { run_case(GetParam()); }

// ValuesIn copies the rows. Googletest needs the resulting test names to be unique and made of
// letters, digits and underscores, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Cases, DependencyFile, testing::ValuesIn(dependency_file_cases), case_name{});

}  // namespace
