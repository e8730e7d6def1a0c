// What the analysis tests share: a tree of files in a scratch directory,
// the request that analyses one of them as zpp would run it there, the run
// of the real zpp binary on the same tree.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lsp/analysis/analysis.h"
#include "tests/common/scratch_directory.h"
#include "tests/lsp/analysis_rebuild.h"

using file_list = std::vector<std::pair<std::string, std::string>>;  // path in the work directory, bytes

// A tree in the work directory of a fresh scratch directory.
class analysis_tree {
 public:
  explicit analysis_tree(const file_list& files);
  // The work directory, zpp's "." for every request.
  const std::filesystem::path& work() const { return work_; }
  // The request for the document at name (its text read from the tree)
  // with the -I directories given.
  analysis_request request(const std::string& name, const std::vector<std::string>& include_dirs = {}) const;
  // The absolute host path of a file of the tree, in its normal spelling.
  std::string path_of(const std::string& name) const;

 private:
  scratch_directory scratch_;
  std::filesystem::path work_;
};

// What the zpp binary did with one source of the tree.
struct zpp_result {
  bool output_exists = false;
  std::string output;                // the output file's bytes
  std::vector<std::string> messages;  // the lines of standard output and error, without their LF
};

// Runs zpp in the tree's work directory on source with "-I" and each of
// include_dirs, under ZPP_DIAGNOSTICS=locations,warnings; the output file
// is read and removed afterwards.
zpp_result run_zpp(const analysis_tree& tree, const std::string& source, const std::vector<std::string>& include_dirs);

// The line zpp prints for a message of the analysis: "FILE:LINE: " for a
// message with a place, "warning: " for a warning, then the text.
std::string message_line(const document_analysis& analysis, const message_record& message);
