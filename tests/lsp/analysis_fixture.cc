// The trees and the zpp runs of the analysis tests.
#include "tests/lsp/analysis_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "platform/path_spelling.h"
#include "tests/common/file_contents.h"
#include "tests/e2e/e2e_case.h"

namespace fs = std::filesystem;

// Writes the given files to disk, then lets a test take the same source down two paths: a request
// for the analysis, and a run of the zpp binary in the same directory. Both paths end in plain
// message lines, so a test can compare them directly. The scratch directory is declared before the
// path taken from it, so it is initialised first.
analysis_tree::analysis_tree(const file_list& files) : work_(scratch_.work()) {
  for (const auto& [name, bytes] : files) write_file(work_ / name, bytes);
}

std::string analysis_tree::path_of(const std::string& name) const {
  return normal_host_path((work_ / name).string());
}

analysis_request analysis_tree::request(const std::string& name, const std::vector<std::string>& include_dirs) const {
  analysis_request request;
  request.directory = work_.string();
  request.include_dirs = include_dirs;
  request.document_name = name;
  request.document_text = read_file(work_ / name);
  return request;
}

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    // Splitting at LF leaves the CR of a CR LF pair: "a\r\n" gives "a", and an empty line stays as
    // an empty entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

zpp_result run_zpp(const analysis_tree& tree, const std::string& source, const std::vector<std::string>& include_dirs) {
  // The captured streams go beside the work directory, so they add no entries to the tree.
  const fs::path scratch = tree.work().parent_path();
  std::vector<std::string> args;
  for (const std::string& directory : include_dirs) args.push_back("-I" + directory);
  args.push_back(source);
  const run_end end = run_binary(args, tree.work(), scratch / "t", scratch / "stdout", scratch / "stderr", 0,
                                 {{"ZPP_DIAGNOSTICS", "locations,warnings"}});
  EXPECT_TRUE(end.exited) << end.description;
  zpp_result result;
  for (const char* stream : {"stdout", "stderr"}) {
    for (std::string& line : lines_of(read_file(scratch / stream))) result.messages.push_back(std::move(line));
  }
  fs::path output = tree.work() / source;
  // The last character gives way to "p": src/main.c gives src/main.p.
  output.replace_filename(output.filename().string().substr(0, output.filename().string().size() - 1) + "p");
  result.output_exists = exists_at(output);
  if (result.output_exists) {
    result.output = read_file(output);
    // Left in place, this output could pass for that of a later run that writes none.
    fs::remove(output);
  }
  return result;
}

std::string message_line(const document_analysis& analysis, const message_record& message) {
  std::string line;
  // A negative file index means no place, and so no "main.c:2: " prefix.
  if (message.place.file >= 0) {
    const std::string& name = analysis.files[static_cast<std::size_t>(message.place.file)].name;
    line = name + ':' + std::to_string(message.line) + ": ";
  }
  if (message.warning) line += "warning: ";
  return line + message.text;
}
