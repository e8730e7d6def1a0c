// What the server leaves on disk: nothing. An analysis writes no file (its
// output and store live in memory), so however the server ends, the
// temporary directory holds what it held before, the tree holds no output,
// and a temporary directory that does not exist changes no answer.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scoped_environment.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

const char* const main_text = "$include \"defs.h\"\nint a[SIZE];\n$define LOCAL 1\nLOCAL\n";

// The temporary directory of the server's environment, by every name a host reads.
class temporary_directory_set {
 public:
  explicit temporary_directory_set(const std::string& path)
      : tmpdir_("TMPDIR", path), temp_("TEMP", path), tmp_("TMP", path) {}

 private:
  scoped_environment tmpdir_, temp_, tmp_;
};

// A tree with a header through zpp_flags.txt, and its document opened,
// changed and hovered, so that several analyses ran.
void work_on_the_document(lsp_client& client, const std::string& root) {
  client.initialize({{"rootUri", file_uri(root)}});
  const std::string uri = file_uri(root + "/src/main.c");
  client.notify("textDocument/didOpen",
                {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", main_text}}}});
  ASSERT_EQ(client.diagnostics_for(uri), json::array());
  for (int version = 2; version < 6; ++version) {
    client.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", uri}, {"version", version}}},
                   {"contentChanges", {{{"text", std::string(main_text) + "x" + std::to_string(version) + "\n"}}}}});
    client.diagnostics_for(uri);
  }
  const json hover = client.request(
      "textDocument/hover", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 7}}}});
  ASSERT_TRUE(hover["result"].is_object()) << hover.dump();
  EXPECT_NE(hover["result"]["contents"]["value"].get<std::string>().find("`512`"), std::string::npos);
}

void make_tree(const std::string& root) {
  write_file(root + "/zpp_flags.txt", "-Iinc\n");
  write_file(root + "/inc/defs.h", "$define SIZE 512\n");
  write_file(root + "/src/main.c", main_text);
}

enum class ending { shutdown_and_exit, end_of_input, terminated };

class ServerEnding : public testing::TestWithParam<ending> {};

TEST_P(ServerEnding, LeavesNoFileInTheTemporaryDirectoryOrTheTree) {
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  const std::string temporary = scratch.store().string();
  make_tree(root);
  const std::set<std::string> tree_before = list_entries(scratch.work() / "src");
  {
    const temporary_directory_set environment(temporary);
    lsp_client client(root);
    work_on_the_document(client, root);
    switch (GetParam()) {
      case ending::shutdown_and_exit:
        client.request("shutdown", nullptr);
        client.notify("exit", nullptr);
        EXPECT_EQ(client.wait_exit(), 0);
        break;
      case ending::end_of_input: client.finish(); break;
      case ending::terminated: client.terminate(); break;
    }
  }
  EXPECT_EQ(list_entries(scratch.store()), std::set<std::string>{});
  EXPECT_EQ(list_entries(scratch.work() / "src"), tree_before) << "an analysis wrote into the tree";
}

INSTANTIATE_TEST_SUITE_P(Ways, ServerEnding,
                         testing::Values(ending::shutdown_and_exit, ending::end_of_input, ending::terminated),
                         [](const testing::TestParamInfo<ending>& info) {
                           switch (info.param) {
                             case ending::shutdown_and_exit: return std::string("ShutdownAndExit");
                             case ending::end_of_input: return std::string("EndOfInput");
                             case ending::terminated: return std::string("Terminated");
                           }
                           return std::string();
                         });

// A temporary directory that does not exist, or one that may not be
// written, is none of an analysis's business: diagnostics and hovers are
// those of any other server.
TEST(ServerFiles, ATemporaryDirectoryThatCannotBeUsedChangesNothing) {
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  make_tree(root);
  for (const std::string& temporary : {scratch / "missing", root + "/zpp_flags.txt"}) {
    SCOPED_TRACE(temporary);
    const temporary_directory_set environment(temporary);
    lsp_client client(root);
    work_on_the_document(client, root);
    EXPECT_EQ(client.finish(), 1);  // no shutdown came first
  }
}

}  // namespace
