// The workspace index on a generated tree: sources in folders of a hundred,
// each including three of the headers, all a few KB of defines, code,
// comments and literals. Prints the time to index the tree beside one zpp
// run over every source (one process, every source on its command line),
// the memory the index holds (resident set before and after, on Linux from
// /proc/self/status, and the largest worker's peak), and the time of a
// references and a rename request.
//
//   zpp_index_size ZPP_BINARY [SOURCES [HEADERS [DIR [--compare]]]]
//
// DIR (default bench/out/index-tree) is made afresh. The index is scanned
// by the workers of the zpp-lsp this was built with; --compare scans it
// again in this process alone, to show what the workers gain.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/features/features.h"
#include "lsp/features/workspace_places.h"
#include "lsp/index/workspace_index.h"
#include "lsp/documents/file_uris.h"
#include "platform/path_spelling.h"
#include "platform/program_output.h"

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, std::char_traits<char>::length(field), field) == 0) return std::atol(line.c_str() + line.find(':') + 1);
  return -1;
}

double ms_since(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

std::string header_name(int header) { return "NAME" + std::to_string(header) + "_"; }

void write_tree(const fs::path& root, int sources, int headers) {
  std::mt19937 random(1);
  fs::remove_all(root);
  fs::create_directories(root / "inc");
  std::ofstream(root / "zpp_flags.txt") << "-Iinc\n";
  for (int header = 0; header < headers; ++header) {
    std::ofstream out(root / "inc" / ("h" + std::to_string(header) + ".h"), std::ios::binary);
    out << "/* header " << header << ": its names and a few uses */\n";
    for (int name = 0; name < 40; ++name) out << "$define " << header_name(header) << name << " " << name * 7 << "\n";
    for (int line = 0; line < 40; ++line)
      out << "static int table_" << line << " = " << header_name(header) << line % 40 << " + 1; /* slot */\n";
  }
  for (int source = 0; source < sources; ++source) {
    fs::path folder = root / "src" / ("d" + std::to_string(source / 100));
    fs::create_directories(folder);
    std::ofstream out(folder / ("s" + std::to_string(source) + ".c"), std::ios::binary);
    int included[3];
    for (int& header : included) {
      header = static_cast<int>(random() % static_cast<unsigned>(headers));
      out << "$include \"h" << header << ".h\"\n";
    }
    out << "$define LOCAL_" << source << " " << source << "\n";
    for (int line = 0; line < 60; ++line) {
      int header = included[line % 3];
      out << "int value_" << line << " = " << header_name(header) << line % 40 << " * LOCAL_" << source
          << "; /* uses " << header_name(header) << " */ char *s" << line << " = \"text\";\n";
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ZPP_BINARY [SOURCES [HEADERS [DIR [--compare]]]]\n", argv[0]);
    return 2;
  }
  const std::string zpp = fs::absolute(argv[1]).string();
  const int sources = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int headers = argc > 3 ? std::atoi(argv[3]) : 1000;
  const fs::path root = fs::absolute(argc > 4 ? argv[4] : "bench/out/index-tree").lexically_normal();
  const bool compare_in_process = argc > 5 && std::string(argv[5]) == "--compare";
  const std::string lsp_program = ZPP_LSP_BINARY;
  write_tree(root, sources, headers);
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) bytes += entry.file_size();

  // One zpp run over every source, from the tree's top.
  std::vector<std::string> arguments{zpp, "-Iinc"};
  for (int source = 0; source < sources; ++source)
    arguments.push_back("src/d" + std::to_string(source / 100) + "/s" + std::to_string(source) + ".c");
  std::vector<std::string> in_tree{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root.string()};
  in_tree.insert(in_tree.end(), arguments.begin(), arguments.end());
  std::string ignored;
  auto zpp_start = clock_type::now();
  int status = dos_run_for_output(in_tree, ignored);
  double zpp_ms = ms_since(zpp_start);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".p") fs::remove(entry.path());

  server_state state;
  state.initialized = true;
  state.workspace_folder = normal_host_path(root.string());
  state.workspace_folders = {state.workspace_folder};
  state.send = [](const nlohmann::json&) {};
  state.workers.program = lsp_program;
  long rss_before = status_kib("VmRSS:");
  auto index_start = clock_type::now();
  set_index_folders(state.index, state.workspace_folders);
  complete_index(state);
  double index_ms = ms_since(index_start);
  long rss_after = status_kib("VmRSS:");
  bool workers_ran = !state.workers.program.empty();

  // The same scan in this process alone, for comparison.
  double one_thread_ms = 0;
  if (compare_in_process) {
    server_state alone;
    alone.initialized = true;
    alone.workspace_folders = state.workspace_folders;
    alone.send = state.send;
    auto alone_start = clock_type::now();
    set_index_folders(alone.index, alone.workspace_folders);
    complete_index(alone);
    one_thread_ms = ms_since(alone_start);
  }

  // References and a rename of a header's name, from a source that uses it.
  fs::path source = root / "src/d0/s0.c";
  std::ifstream in(source, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string uri = uri_from_path(normal_host_path(source.string()));
  open_document& document = state.documents[uri];
  document.uri = uri;
  document.path = normal_host_path(source.string());
  document.text = text.str();
  document.lines = index_lines(document.text);
  auto analysed = analyse_open_document(state, document);
  file_span place;
  for (const replacement_record& replacement : analysed->analysis.replacements)
    if (replacement.name_span.file == 0) {
      place = replacement.name_span;
      break;
    }
  text_position position = position_of(document.text, analysed->lines[0], place.begin, state.encoding);
  nlohmann::json params = {{"textDocument", {{"uri", uri}}},
                           {"position", {{"line", position.line}, {"character", position.character}}},
                           {"context", {{"includeDeclaration", true}}},
                           {"newName", "RENAMED_NAME"}};
  auto references_start = clock_type::now();
  nlohmann::json references = answer_references(state, *analysed, params);
  double references_ms = ms_since(references_start);
  auto rename_start = clock_type::now();
  nlohmann::json rename = answer_rename(state, *analysed, params);
  double rename_ms = ms_since(rename_start);
  std::size_t edits = 0;
  for (const auto& [file, file_edits] : rename["changes"].items()) edits += file_edits.size();

  std::printf("tree: %d sources, %d headers, %.1f MB\n", sources, headers, bytes / 1e6);
  std::printf("zpp, one run over every source: %.0f ms (status %d)\n", zpp_ms, status);
  std::printf("index: %.0f ms with %u workers%s, %zu sources, %zu files, %zu names\n", index_ms,
              state.workers.limit, workers_ran ? "" : " (failed: scanned in process)", state.index.sources.size(),
              state.index.paths.size(), state.index.names.size());
  if (compare_in_process) std::printf("index in this process alone: %.0f ms\n", one_thread_ms);
  std::printf("resident set: %ld KiB before, %ld KiB after (%.1f MiB held, %.2f MiB per 1000 sources), peak %ld KiB\n",
              rss_before, rss_after, (rss_after - rss_before) / 1024.0,
              (rss_after - rss_before) / 1024.0 / (sources / 1000.0), status_kib("VmHWM:"));
  // The workers are processes of their own, ended once the scan is done: the largest of them.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  std::printf("largest worker's peak resident set: %ld KiB\n", children.ru_maxrss);
  std::printf("references: %.1f ms, %zu places\n", references_ms, references.size());
  std::printf("rename: %.1f ms, %zu edits\n", rename_ms, edits);
  return 0;
}
