// Files changed on disk while documents are open: a header and
// zpp_flags.txt rewritten, told by a watcher's notification or a save, or
// not told at all to a client without watchers. Every open document that
// read the file is analysed again: a hover gives the new value and each
// document's diagnostics are published again.
#include <gtest/gtest.h>

#include <filesystem>

#include "lsp_client.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"

using nlohmann::json;

namespace {

enum class notice { none, watched_file, save };

struct disk_change {
  const char* name;
  bool watching;         // the client offers to watch files
  const char* file;      // rewritten on disk
  const char* new_text;
  notice told;
  const char* value;     // SIZE's value afterwards
};

// Each new text also gives one warning, so new diagnostics can be told from the old.
const disk_change changes[] = {
    {"AHeaderNotTold", false, "inc/defs.h", "$define SIZE 1024\n$define SIZE 2\n", notice::none, "`1024`"},
    {"ZppFlagsNotTold", false, "zpp_flags.txt", "-Iinc2\n", notice::none, "`64`"},
    {"AHeaderWatched", true, "inc/defs.h", "$define SIZE 1024\n$define SIZE 2\n", notice::watched_file, "`1024`"},
    {"ZppFlagsWatched", true, "zpp_flags.txt", "-Iinc2\n", notice::watched_file, "`64`"},
    {"AHeaderThenASave", true, "inc/defs.h", "$define SIZE 1024\n$define SIZE 2\n", notice::save, "`1024`"},
};

void PrintTo(const disk_change& change, std::ostream* out) { *out << change.name; }

class DiskChanges : public testing::TestWithParam<disk_change> {};

std::string hover_value(lsp_client& client, const std::string& uri) {
  json hover = client.request("textDocument/hover", {{"textDocument", {{"uri", uri}}},
                                                    {"position", {{"line", 1}, {"character", 7}}}})["result"];
  return hover.is_null() ? "(none)" : hover["contents"]["value"].get<std::string>();
}

// The glob patterns of every watcher registration received so far.
std::vector<std::string> registered_patterns(const lsp_client& client) {
  std::vector<std::string> patterns;
  for (const json& message : client.notifications) {
    if (message.value("method", "") != "client/registerCapability") continue;
    for (const json& registration : message["params"]["registrations"]) {
      EXPECT_EQ(registration["method"], "workspace/didChangeWatchedFiles");
      for (const json& watcher : registration["registerOptions"]["watchers"])
        patterns.push_back(watcher["globPattern"].get<std::string>());
    }
  }
  return patterns;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST_P(DiskChanges, EveryDocumentThatReadTheFileIsAnalysedAgain) {
  const disk_change& change = GetParam();
  scratch_directory scratch;
  const std::string root = scratch.work().string();
  write_file(root + "/zpp_flags.txt", "-Iinc\n");
  write_file(root + "/inc/defs.h", "$define SIZE 512\n");
  write_file(root + "/inc2/defs.h", "$define SIZE 64\n$if\n");
  const std::string text = "$include \"defs.h\"\nint a[SIZE];\n";
  const std::string main = file_uri(root + "/src/main.c"), other = file_uri(root + "/src/other.c");

  lsp_client client(root);
  client.initialize({{"rootUri", file_uri(root)},
                     {"capabilities", {{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", change.watching}}}}}}}});
  for (const std::string& uri : {main, other}) {
    client.notify("textDocument/didOpen", {{"textDocument", {{"uri", uri}, {"languageId", "c"}, {"version", 1}, {"text", text}}}});
    EXPECT_EQ(client.diagnostics_for(uri), json::array());
  }
  ASSERT_TRUE(hover_value(client, main).find("`512`") != std::string::npos);
  const std::vector<std::string> patterns = registered_patterns(client);
  if (change.watching) {
    EXPECT_TRUE(has(patterns, "**/zpp_flags.txt")) << json(patterns).dump();
    EXPECT_TRUE(has(patterns, std::filesystem::path(root + "/inc/defs.h").generic_string())) << json(patterns).dump();
  } else {
    EXPECT_TRUE(patterns.empty()) << "no watchers without the client's offer";
  }

  write_file(root + "/" + change.file, change.new_text);
  switch (change.told) {
    case notice::none: break;
    case notice::watched_file:
      client.notify("workspace/didChangeWatchedFiles",
                    {{"changes", {{{"uri", file_uri(root + "/" + change.file)}, {"type", 2}}}}});
      break;
    case notice::save: client.notify("textDocument/didSave", {{"textDocument", {{"uri", other}}}}); break;
  }
  const std::string value = hover_value(client, main);
  EXPECT_TRUE(value.find(change.value) != std::string::npos) << value;
  // Diagnostics are published once the hover is answered and nothing waits;
  // the end of the input lets the server write all it has to.
  client.finish();
  for (const std::string& uri : {main, other}) {
    json published;
    for (const json& message : client.notifications)
      if (message.value("method", "") == "textDocument/publishDiagnostics" && message["params"]["uri"] == uri)
        published = message["params"]["diagnostics"];
    EXPECT_EQ(published.size(), 1u) << uri << " " << published.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(OnDisk, DiskChanges, testing::ValuesIn(changes),
                         [](const testing::TestParamInfo<disk_change>& info) { return std::string(info.param.name); });
