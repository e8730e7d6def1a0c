// Times analyse_document on the language server's target inputs: a
// document whose first line includes a header of 2,000 definitions, of
// 10,000 and of 500 lines, each analysed after an edit of one line (the
// editor's text, as the server hands it over), and prints the median and
// the slowest of the runs in milliseconds. The tree is made in a fresh
// directory under the one given (default /tmp) and removed afterwards.
//
//   build/zpp_analysis_latency [runs] [directory]
//
// With ZPP_BENCH_CHANGE_ONLY set in the environment, only the analyses of
// changes run (for a profile of them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lsp/analysis/analysis.h"

namespace fs = std::filesystem;

namespace {

constexpr int header_definitions = 2000;

std::string header() {
  std::string text;
  for (int i = 0; i < header_definitions; ++i) {
    text += "$define NAME_" + std::to_string(i) + " " + std::to_string(i) + "\n";
  }
  return text;
}

// A line of C as the sources of a tree have them: names that the header
// defines, others, a comment now and then and a literal.
std::string code_line(int line) {
  const std::string a = "NAME_" + std::to_string(line * 7 % header_definitions);
  const std::string b = "NAME_" + std::to_string(line * 13 % header_definitions);
  switch (line % 4) {
    case 0: return "    total += " + a + " * count_" + std::to_string(line) + ";  /* " + b + " */\n";
    case 1: return "    printf(\"%d %s\\n\", " + a + ", \"" + b + "\");\n";
    case 2: return "    if (value > " + a + ") value = " + b + ";\n";
    default: return "    buffer[index++] = (char)" + a + ";\n";
  }
}

std::string document(int lines) {
  std::string text = "$include \"defs.h\"\n";
  for (int line = 1; line < lines; ++line) text += code_line(line);
  return text;
}

double milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void measure(const fs::path& directory, int lines, int runs) {
  analysis_request request;
  request.directory = directory.string();
  request.document_name = "doc" + std::to_string(lines) + ".c";
  const std::string text = document(lines);
  request.document_text = text;
  // The analysis each change goes on from: that of the text before it, as
  // the server keeps it from keystroke to keystroke.
  document_analysis previous = analyse_document(request);
  std::vector<double> times, change_times;
  std::size_t replaced = 0;
  std::uint32_t scanned = 0;
  const bool change_only = std::getenv("ZPP_BENCH_CHANGE_ONLY") != nullptr;
  for (int run = 0; run < runs; ++run) {
    // The edit: one line in the middle changes, as a user types; each
    // second one takes the line out again.
    request.document_text = text;
    const std::size_t middle = text.find('\n', text.size() / 2) + 1;
    request.document_text.insert(middle, "    x = NAME_" + std::to_string(run % header_definitions) + ";\n");
    if (!change_only) {
      const auto start = std::chrono::steady_clock::now();
      const document_analysis analysis = analyse_document(request);
      times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
      replaced = analysis.replacements.size();
    }
    // The same edit analysed from the analysis before it, whose records it
    // takes, as the server does; and back.
    // The editor's change tells which bytes stayed, as the server passes on.
    request.same_as_before = text_ends{middle, text.size() - middle};
    for (const bool back : {false, true}) {
      if (back) request.document_text = text;
      const auto start = std::chrono::steady_clock::now();
      document_analysis changed = analyse_document_change_taking(request, previous);
      change_times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
      scanned = changed.scanned_to - changed.scanned_from;
      previous = std::move(changed);
    }
  }
  request.same_as_before.reset();
  if (times.empty()) times.push_back(0);
  std::sort(times.begin(), times.end());
  std::sort(change_times.begin(), change_times.end());
  std::printf("%6d lines, header of %d definitions: median %.2f ms, slowest %.2f ms (%d runs, %zu names replaced)\n",
              lines, header_definitions, times[times.size() / 2], times.back(), runs, replaced);
  std::printf("%6d lines, from the analysis before: median %.2f ms, slowest %.2f ms (%u bytes scanned)\n", lines,
              change_times[change_times.size() / 2], change_times.back(), scanned);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path directory = base / ("zpp-analysis-latency-" + std::to_string(std::rand()));
  fs::create_directories(directory);
  std::ofstream(directory / "defs.h", std::ios::binary) << header();
  measure(directory, 10000, runs);
  measure(directory, 100000, runs);
  measure(directory, 500, runs);
  fs::remove_all(directory);
}
