// The workspace index: which files it looks at, that it stays what a fresh
// index would be after edits and disk changes, that a rename it accepts
// leaves zpp's output of every source as it was, on random workspaces of
// sources sharing headers, and that its workers build the index a scan in
// process builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/documents/file_uris.h"
#include "lsp/features/features.h"
#include "lsp/features/workspace_places.h"
#include "lsp/index/index_freshness.h"
#include "lsp/index/index_queries.h"
#include "lsp/index/index_worker.h"
#include "lsp/index/index_workers.h"
#include "lsp/index/workspace_files.h"
#include "platform/path_spelling.h"
#include "platform/program_output.h"
#include "tests/common/file_contents.h"
#include "tests/common/scratch_directory.h"
#include "tests/lsp/analysis_fixture.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string generic(const fs::path& path) { return normal_host_path(path.string()); }

bool git_runs() {
  std::string output;
  return dos_run_for_output({"git", "--version"}, output) == 0;
}

void run_git(const fs::path& folder, std::vector<std::string> arguments) {
  std::string output;
  arguments.insert(arguments.begin(), {"git", "-C", folder.string()});
  ASSERT_EQ(dos_run_for_output(arguments, output), 0) << arguments[3];
}

std::set<std::string> relative_listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const std::string& path : list_workspace_files(folder.string()))
    names.insert(fs::path(path).lexically_relative(folder).generic_string());
  return names;
}

// A random workspace: sources src/sN.c and headers inc/hN.h (zpp_flags.txt
// names inc), each line a define, an include, code, a comment or a literal,
// over a few names; a header includes only headers of lower numbers, so no
// file includes itself.
file_list random_workspace(std::mt19937& random, int sources, int headers) {
  static const char* const names[] = {"ALPHA", "BETA", "GAMMA", "DELTA"};
  auto pick = [&](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
  auto name = [&] { return std::string(names[pick(4)]); };
  auto lines = [&](int own_header) {
    std::string text;
    int count = 3 + pick(8);
    for (int line = 0; line < count; ++line) {
      switch (pick(own_header == 0 ? 6 : 7)) {
        case 0: text += "$define " + name() + " " + (pick(3) == 0 ? name() : std::to_string(pick(100))) + "\n"; break;
        case 1: text += "x = " + name() + " + " + name() + ";\n"; break;
        case 2: text += "/* " + name() + " and UNUSED */\n"; break;
        case 3: text += "s = \"" + name() + "\"; y = FREE_WORD;\n"; break;
        case 4: text += "int " + name() + "_tail = " + name() + ";\n"; break;
        case 5: text += "// it's " + name() + "\nz = " + name() + ";\n"; break;
        default: text += "$include \"h" + std::to_string(pick(own_header)) + ".h\"\n"; break;
      }
    }
    return text;
  };
  file_list files{{"zpp_flags.txt", "-Iinc\n"}};
  for (int header = 0; header < headers; ++header)
    files.push_back({"inc/h" + std::to_string(header) + ".h", lines(header)});
  for (int source = 0; source < sources; ++source)
    files.push_back({"src/s" + std::to_string(source) + ".c", lines(headers)});
  return files;
}

// What the index holds, as text that compares: every source's files, definitions and replaced places.
std::set<std::string> index_contents(const workspace_index& index) {
  std::set<std::string> contents;
  auto place = [&](const index_span& span) {
    return index.paths[span.file] + ":" + std::to_string(span.begin) + "-" + std::to_string(span.end);
  };
  for (const auto& [path, source] : index.sources) {
    for (std::uint32_t file : source.files_read) contents.insert(path + " reads " + index.paths[file]);
    for_each_record_list_of(index, source, [&](const auto& definitions, const auto& replacements) {
      for (const indexed_definition& definition : definitions)
        contents.insert(path + " defines " + index.names[definition.name] + "=" + index.names[definition.value] +
                        " at " + place(definition.name_span) + (definition.wins ? "" : " ignored"));
      for (const indexed_replacement& replacement : replacements)
        contents.insert(path + " replaces " + index.names[replacement.name] + " at " + place(replacement.span));
    });
  }
  for (const std::string& path : index.known_sources)
    if (!index.sources.count(path)) contents.insert(path + " not scanned");
  return contents;
}

// A server state over a workspace folder, its answers dropped.
struct workspace_server {
  explicit workspace_server(const fs::path& root) {
    state.initialized = true;
    state.workspace_folder = generic(root);
    state.workspace_folders = {state.workspace_folder};
    state.send = [](const json&) {};
    set_index_folders(state.index, state.workspace_folders);
  }
  open_document& open(const fs::path& path, const std::string& text) {
    std::string uri = uri_from_path(generic(path));
    open_document& document = state.documents[uri];
    document.uri = uri;
    document.path = generic(path);
    document.text = text;
    document.lines = index_lines(text);
    document.analysed.reset();
    return document;
  }
  server_state state;
};

}  // namespace

// git's list honours .gitignore and takes untracked files; without git the
// walk leaves out dot folders and build*/ folders.
TEST(WorkspaceFiles, GitsListInAWorkTreeAndAWalkElsewhere) {
  if (!git_runs()) GTEST_SKIP() << "git cannot be run here";
  scratch_directory scratch;
  for (const char* kind : {"git", "plain"}) {
    SCOPED_TRACE(kind);
    const fs::path root = scratch.path() / kind;
    for (const char* name : {"a.c", "sub/b.c", "ignored.c", "junk/x.c", ".hidden/h.c", "build-debug/copy.c",
                             "name with space.c"})
      write_file(root / name, "x\n");
    write_file(root / ".gitignore", "ignored.c\njunk/\n");
    std::set<std::string> expected;
    if (std::string(kind) == "git") {
      run_git(root, {"init", "-q"});
      run_git(root, {"add", "a.c", ".gitignore"});
      // Untracked files are listed unless ignored, in any folder git does not ignore.
      expected = {".gitignore", "a.c", "sub/b.c", ".hidden/h.c", "build-debug/copy.c", "name with space.c"};
    } else {
      expected = {".gitignore", "a.c", "sub/b.c", "ignored.c", "junk/x.c", "name with space.c"};
    }
    EXPECT_EQ(relative_listing(root), expected);
  }
}

TEST(WorkspaceFiles, SourcesMatchThePatternsAndNeverEndInP) {
  struct row {
    const char* path;
    std::vector<std::string> patterns;
    bool source;
  };
  const row rows[] = {
      {"/w/main.c", default_source_patterns(), true},
      {"/w/defs.h", default_source_patterns(), false},
      {"/w/main.cp", {"*.c*"}, false},  // its output would be itself
      {"/w/main.txt", {"*.c", "*.txt"}, true},
      {"/w/dir.c/main.h", default_source_patterns(), false},  // the name is matched, not the folder
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(is_source_path(r.path, r.patterns), r.source);
  }
}

// After random edits on disk (each told as a watched-file change) and in the
// editor, the index scanned again is the index a fresh start builds.
TEST(WorkspaceIndex, AfterEditsAndDiskChangesItEqualsAFreshIndex) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const file_list files = random_workspace(random, 5, 4);
    analysis_tree tree(files);
    workspace_server server(tree.work());
    scan_all_sources(server.state.index, server.state.settings, open_texts(server.state));
    for (int round = 0; round < 6; ++round) {
      const file_list changed = random_workspace(random, 5, 4);
      const auto& [name, text] = changed[1 + random() % (changed.size() - 1)];
      const fs::path path = tree.work() / name;
      switch (random() % 3) {
        case 0: write_file(path, text); break;
        case 1: fs::remove(path); break;
        default: {
          // The editor holds the file with a text of its own.
          server.open(path, text);
          break;
        }
      }
      note_file_changed(server.state.index, generic(path));
      if (round % 2) rescan_changed_sources(server.state.index, server.state.settings, open_texts(server.state));
    }
    scan_all_sources(server.state.index, server.state.settings, open_texts(server.state));
    workspace_server fresh(tree.work());
    fresh.state.documents = server.state.documents;
    scan_all_sources(fresh.state.index, fresh.state.settings, open_texts(fresh.state));
    EXPECT_EQ(index_contents(server.state.index), index_contents(fresh.state.index));
  }
}

// Changes on disk that nobody tells (files rewritten, removed, sources
// created, the run's zpp_flags.txt changed) are found by the index's own
// look at the disk, and the index scanned again is the index a fresh
// start builds.
TEST(WorkspaceIndex, ItsOwnLookAtTheDiskMakesItAFreshIndex) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    file_list files = random_workspace(random, 5, 4);
    files.push_back({"other/h0.h", "$define ALPHA OTHER\n"});
    analysis_tree tree(files);
    workspace_server server(tree.work());
    index_disk_check& check = server.state.disk_check;
    auto scan = [&] {
      scan_all_sources(server.state.index, server.state.settings, open_texts(server.state));
      stamp_new_files(check, server.state.index);
    };
    scan();
    // Each change gets a time of its own: a look that stats no more than
    // size and time cannot tell two writes of one size in one tick.
    auto changed_at = fs::file_time_type::clock::now();
    auto write_changed = [&](const fs::path& path, const std::string& text) {
      write_file(path, text);
      fs::last_write_time(path, changed_at += std::chrono::seconds(1));
    };
    for (int round = 0; round < 6; ++round) {
      const file_list changed = random_workspace(random, 7, 4);
      const auto& [name, text] = changed[1 + random() % (changed.size() - 1)];
      const fs::path path = tree.work() / name;
      switch (random() % 4) {
        case 0: fs::remove(path); break;
        case 1: write_changed(tree.work() / "zpp_flags.txt", round % 2 ? "-Iother\n-Iinc\n" : "-Iinc\n"); break;
        default: write_changed(path, text); break;  // sources s5.c and s6.c are created so
      }
      check_disk_now(check, server.state.index, {}, SIZE_MAX);
      if (round % 2) scan();
    }
    scan();
    workspace_server fresh(tree.work());
    scan_all_sources(fresh.state.index, fresh.state.settings, open_texts(fresh.state));
    EXPECT_EQ(index_contents(server.state.index), index_contents(fresh.state.index));
  }
}

// A round of the look stats a bounded number of files a step, and lists
// the folders once, at its end.
TEST(WorkspaceIndex, TheLookAtTheDiskGoesAStepAtATime) {
  analysis_tree tree({{"zpp_flags.txt", "-Iinc\n"},
                      {"inc/a.h", "$define A 1\n"},
                      {"inc/b.h", "$define B 2\n"},
                      {"src/s.c", "$include \"a.h\"\n$include \"b.h\"\nA B\n"}});
  workspace_server server(tree.work());
  index_disk_check& check = server.state.disk_check;
  scan_all_sources(server.state.index, server.state.settings, open_texts(server.state));
  begin_disk_round(check, server.state.index);
  ASSERT_EQ(check.stamps.size(), 3u);
  write_file(tree.work() / "inc/b.h", "$define B 22\n");
  write_file(tree.work() / "src/t.c", "$include \"a.h\"\n");
  EXPECT_FALSE(step_disk_round(check, server.state.index, 2)) << "s.c and a.h are as they were";
  EXPECT_TRUE(check.round_under_way);
  EXPECT_TRUE(step_disk_round(check, server.state.index, 2));
  EXPECT_FALSE(check.round_under_way);
  EXPECT_EQ(std::vector<std::string>(server.state.index.pending.begin(), server.state.index.pending.end()),
            (std::vector<std::string>{tree.path_of("src/s.c"), tree.path_of("src/t.c")}));
  EXPECT_FALSE(step_disk_round(check, server.state.index, 2)) << "no round is under way";
}

// The places references list are exactly the places zpp replaced the name
// in some source's scan, each once, in sources and in headers.
TEST(WorkspaceIndex, ReplacedPlacesAreTheUnionOfTheScans) {
  std::mt19937 random(11);
  analysis_tree tree(random_workspace(random, 6, 4));
  workspace_server server(tree.work());
  scan_all_sources(server.state.index, server.state.settings, open_texts(server.state));
  for (const char* name : {"ALPHA", "BETA", "GAMMA", "DELTA"}) {
    SCOPED_TRACE(name);
    std::set<std::string> expected;
    for (int source = 0; source < 6; ++source) {
      analysis_request request = tree.request("src/s" + std::to_string(source) + ".c", {"inc"});
      document_analysis analysis = analyse_document(request);
      for (const replacement_record& replacement : analysis.replacements)
        if (analysis.definitions[replacement.definition].name == name)
          expected.insert(generic(analysis.files[replacement.name_span.file].path) + ":" +
                          std::to_string(replacement.name_span.begin));
    }
    std::set<std::string> found;
    for (const index_span& span : find_replaced_places(server.state.index, name))
      EXPECT_TRUE(found.insert(server.state.index.paths[span.file] + ":" + std::to_string(span.begin)).second);
    EXPECT_EQ(found, expected);
  }
}

// A rename the server accepts, applied to the files, leaves zpp's output
// of every source byte for byte as it was; a refusal names its reason.
TEST(WorkspaceIndex, AnAcceptedRenameLeavesEveryOutputAsItWas) {
  static const char* const new_names[] = {"ALPHA", "BETA", "FRESH", "UNUSED", "FREE_WORD", "ALPHA_tail", "bad name"};
  int accepted = 0, refused = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const file_list files = random_workspace(random, 4, 3);
    analysis_tree tree(files);
    auto outputs = [&] {
      std::vector<std::string> all;
      for (int source = 0; source < 4; ++source)
        all.push_back(run_zpp(tree, "src/s" + std::to_string(source) + ".c", {"inc"}).output);
      return all;
    };
    const std::vector<std::string> before = outputs();
    workspace_server server(tree.work());
    // The cursor on a random replaced place or $define name of a random file.
    const auto& [name, text] = files[1 + random() % (files.size() - 1)];
    open_document& document = server.open(tree.work() / name, text);
    auto analysed = analyse_open_document(server.state, document);
    std::vector<file_span> spots;
    for (const replacement_record& replacement : analysed->analysis.replacements)
      if (replacement.name_span.file == 0) spots.push_back(replacement.name_span);
    for (const definition_record& definition : analysed->analysis.definitions)
      if (definition.name_span.file == 0) spots.push_back(definition.name_span);
    if (spots.empty()) continue;
    const file_span spot = spots[random() % spots.size()];
    text_position position = position_of(text, analysed->lines[0], spot.begin, server.state.encoding);
    json params = {{"textDocument", {{"uri", document.uri}}},
                   {"position", {{"line", position.line}, {"character", position.character}}},
                   {"newName", new_names[random() % std::size(new_names)]}};
    SCOPED_TRACE(name + " at " + std::to_string(spot.begin) + " to " + params["newName"].get<std::string>());
    EXPECT_NO_THROW(answer_prepare_rename(server.state, *analysed, params));
    json edit;
    try {
      edit = answer_rename(server.state, *analysed, params);
    } catch (const request_failed& refusal) {
      ++refused;
      EXPECT_FALSE(std::string(refusal.what()).empty());
      continue;
    }
    ++accepted;
    for (const auto& [uri, edits] : edit["changes"].items()) {
      std::string path = path_from_uri(uri).path;
      std::string file_text = read_file(path);
      line_index lines = index_lines(file_text);
      std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
      for (const json& change : edits) {
        auto offset = [&](const json& at) {
          return offset_of(file_text, lines, {at["line"].get<std::uint32_t>(), at["character"].get<std::uint32_t>()},
                           server.state.encoding);
        };
        ranges.push_back({offset(change["range"]["start"]), offset(change["range"]["end"])});
      }
      std::sort(ranges.rbegin(), ranges.rend());
      for (const auto& [begin, end] : ranges) file_text.replace(begin, end - begin, params["newName"]);
      write_file(path, file_text);
    }
    EXPECT_EQ(outputs(), before);
  }
  // Both kinds of answer were met, so neither half of the test is empty.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

// Sources that read a header in the same state share one list of its
// records; a source with another definition in force at the include has a
// list of its own. A list whose readers are all gone frees its slot, which
// the next list takes.
TEST(WorkspaceIndex, AHeaderReadTheSameWayIsKeptOnce) {
  analysis_tree tree({{"zpp_flags.txt", "-Iinc\n"},
                      {"inc/h.h", "$define A 1\nx = A + B;\n"},
                      {"src/s1.c", "$include \"h.h\"\nA\n"},
                      {"src/s2.c", "$include \"h.h\"\nA A\n"},
                      {"src/s3.c", "$define B 2\n$include \"h.h\"\n"}});
  workspace_server server(tree.work());
  workspace_index& index = server.state.index;
  scan_all_sources(index, server.state.settings, open_texts(server.state));
  auto headers_of = [&](const char* name) { return index.sources.at(tree.path_of(name)).headers; };
  auto live_lists = [&] {
    return std::count_if(index.header_records.begin(), index.header_records.end(),
                         [](const header_record_list& list) { return list.readers > 0; });
  };
  ASSERT_EQ(headers_of("src/s1.c").size(), 1u);
  EXPECT_EQ(headers_of("src/s1.c"), headers_of("src/s2.c"));
  EXPECT_NE(headers_of("src/s1.c"), headers_of("src/s3.c"));
  EXPECT_EQ(live_lists(), 2);
  // The place of B in the header, which only s3's read replaced, is found.
  ASSERT_EQ(find_replaced_places(index, "B").size(), 1u);
  EXPECT_EQ(index.paths[find_replaced_places(index, "B")[0].file], tree.path_of("inc/h.h"));
  EXPECT_EQ(find_replaced_places(index, "A").size(), 4u);  // one in the header, three in the sources

  for (const char* name : {"src/s1.c", "src/s2.c"}) {
    fs::remove(tree.work() / name);
    note_file_changed(index, tree.path_of(name));
  }
  EXPECT_EQ(live_lists(), 1);
  EXPECT_EQ(find_replaced_places(index, "A").size(), 1u);
  write_file(tree.work() / "src/s1.c", "$include \"h.h\"\n");
  note_file_changed(index, tree.path_of("src/s1.c"));
  scan_all_sources(index, server.state.settings, open_texts(server.state));
  EXPECT_EQ(live_lists(), 2);
  EXPECT_EQ(index.header_records.size(), 2u);
  EXPECT_TRUE(index.free_header_records.empty());
}

// The same sources scanned by workers, by workers that fail, and in process
// give one index. A program that cannot be started and one that answers
// nothing a worker would (zpp itself) turn the workers off; the sources
// they did not answer are scanned in process. One header is held by the
// editor with a text of its own, which the workers must be given.
TEST(IndexWorkers, TheIndexTheyBuildIsTheOneBuiltInProcess) {
  struct row {
    const char* what;
    std::string program;
    bool stays_on;
  };
  const row rows[] = {
      {"zpp-lsp's workers", ZPP_LSP_BINARY, true},
      {"no such program", (fs::temp_directory_path() / "no-such-zpp-lsp").string(), false},
      {"a program that is no worker", ZPP_BINARY, false},
  };
  std::mt19937 random(5);
  const file_list files = random_workspace(random, 40, 6);
  analysis_tree tree(files);
  workspace_server in_process(tree.work());
  in_process.open(tree.work() / "inc/h2.h", "$define ALPHA held\nBETA GAMMA\n");
  scan_all_sources(in_process.state.index, in_process.state.settings, open_texts(in_process.state));
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    workspace_server server(tree.work());
    server.state.documents = in_process.state.documents;
    server.state.workers.program = r.program;
    server.state.workers.limit = 3;
    complete_index(server.state);
    EXPECT_EQ(server.state.workers.program.empty(), !r.stays_on);
    EXPECT_TRUE(server.state.workers.running.empty());
    EXPECT_EQ(progress_of(server.state.index).pending, 0u);
    EXPECT_EQ(index_contents(server.state.index), index_contents(in_process.state.index));
  }
}

// A pipe delivers a worker's answers in pieces of any size: read a byte at
// a time, they give the records read whole.
TEST(IndexWorkers, AnswersSplitAnywhereReadTheSame) {
  std::mt19937 random(8);
  analysis_tree tree(random_workspace(random, 5, 4));
  worker_batch_request request;
  request.folders = {generic(tree.work())};
  for (int source = 0; source < 5; ++source) request.sources.push_back(generic(tree.work() / ("src/s" + std::to_string(source) + ".c")));
  request.sources.push_back(generic(tree.work() / "src/missing.c"));
  worker_batch_request decoded;
  std::string sent = encode_worker_batch(request, nullptr, nullptr);
  ASSERT_TRUE(take_worker_batch(sent, decoded));
  EXPECT_TRUE(sent.empty());
  std::string said;
  worker_tables tables;
  run_index_worker(tables, decoded, [&](const std::string& message) { said += message; });

  auto describe = [](const workspace_index& index, const std::vector<worker_answer>& answers) {
    std::vector<std::string> lines;
    for (const worker_answer& answer : answers) {
      lines.push_back(answer.path + (answer.source ? "" : " unreadable"));
      if (!answer.source) continue;
      for (std::uint32_t file : answer.source->files_read) lines.push_back(" reads " + index.paths[file]);
      for (const indexed_replacement& replacement : answer.source->replacements)
        lines.push_back(" replaces " + index.names[replacement.name] + " at " + std::to_string(replacement.span.begin));
      lines.push_back(" hash " + std::to_string(answer.source->output_hash));
    }
    return lines;
  };
  workspace_index whole_index, split_index;
  worker_answers whole_answers, split_answers;
  auto whole = read_worker_answers(whole_index, whole_answers, said);
  std::vector<worker_answer> split;
  for (char byte : said)
    for (worker_answer& answer : read_worker_answers(split_index, split_answers, std::string_view(&byte, 1)))
      split.push_back(std::move(answer));
  ASSERT_EQ(whole.size(), request.sources.size());
  EXPECT_FALSE(whole.back().source.has_value());
  EXPECT_EQ(describe(split_index, split), describe(whole_index, whole));
  EXPECT_TRUE(split_answers.unread.empty());
  // A message cut short and ended there is not taken for an answer.
  worker_answers cut;
  EXPECT_TRUE(read_worker_answers(whole_index, cut, std::string_view(said).substr(0, said.size() - 1)).size() <
              request.sources.size());
  EXPECT_FALSE(cut.unread.empty());
}

// A header changed while its readers are out at the workers: whatever text
// the workers read, the index ends as a fresh one of the new text.
TEST(IndexWorkers, AFileChangedWhileABatchIsOutIsScannedAgain) {
  std::mt19937 random(3);
  analysis_tree tree(random_workspace(random, 24, 3));
  workspace_server server(tree.work());
  server.state.workers.program = ZPP_LSP_BINARY;
  server.state.workers.limit = 2;
  ASSERT_TRUE(start_index_workers(server.state.workers, server.state.index, server.state.settings, {}));
  for (int header = 0; header < 3; ++header) {
    const fs::path path = tree.work() / ("inc/h" + std::to_string(header) + ".h");
    write_file(path, "$define ALPHA changed" + std::to_string(header) + "\nALPHA BETA\n");
    note_file_changed(server.state.index, generic(path));
  }
  complete_index(server.state);
  workspace_server fresh(tree.work());
  scan_all_sources(fresh.state.index, fresh.state.settings, open_texts(fresh.state));
  EXPECT_EQ(index_contents(server.state.index), index_contents(fresh.state.index));
}

// The editor changes a header while a worker is on its first batch: its
// next batch is scanned with the new text, and the sources of the first
// that read the header are scanned again, so the index ends as a fresh one
// of the new text.
TEST(IndexWorkers, AnEditorTextChangedBetweenBatchesReachesTheNext) {
  std::mt19937 random(9);
  analysis_tree tree(random_workspace(random, 30, 4));
  const std::string header = tree.path_of("inc/h1.h");
  workspace_server server(tree.work());
  server.state.workers.program = ZPP_LSP_BINARY;
  server.state.workers.limit = 1;  // one worker, given the queue in two batches
  std::string text = "$define ALPHA first\nALPHA GAMMA\n";
  held_texts_source held{1, [&] { return std::vector<std::pair<std::string, std::string>>{{header, text}}; }};
  workspace_index& index = server.state.index;
  ASSERT_TRUE(start_index_workers(server.state.workers, index, server.state.settings, held));
  text = "$define GAMMA second\nALPHA GAMMA\n";
  held.stamp = 2;
  note_file_changed(index, header);
  for (;;) {
    start_index_workers(server.state.workers, index, server.state.settings, held);
    if (!merge_index_workers(server.state.workers, index, 100) && index.pending.empty()) break;
  }
  EXPECT_FALSE(server.state.workers.program.empty());
  EXPECT_TRUE(server.state.workers.running.empty());
  workspace_server fresh(tree.work());
  fresh.open(header, text);
  scan_all_sources(fresh.state.index, fresh.state.settings, open_texts(fresh.state));
  EXPECT_EQ(index_contents(index), index_contents(fresh.state.index));
}

// Writing to a program that has ended fails, and does not end the writer.
TEST(ProgramPipes, AWriteToAProgramThatEndedFailsWithoutEndingTheCaller) {
  running_program program;
  ASSERT_TRUE(dos_start_program({ZPP_BINARY}, program));  // with no arguments it ends at once, unread
  std::string output;
  char buffer[4096];
  for (long count; (count = dos_read_program_output(program, buffer, sizeof buffer)) > 0;) output.append(buffer, count);
  const std::string big(4 << 20, 'x');
  EXPECT_FALSE(dos_write_program_input(program, big.data(), big.size()));
  EXPECT_EQ(dos_wait_program(program), 0);
  EXPECT_EQ(program.process, -1);
}
