// A source is scanned as the server scans an open document: with its run
// (zpp_commands.json, zpp_flags.txt or the client's settings) and with the
// editor's texts for the files it holds. What the scan found is turned into
// numbers: each file read and each name or value gets one entry in the
// index's tables, shared by every source, and the source's records hold
// those numbers and the places, nothing of the text.
//
// A header's records are shared by content: the records a source's scan
// found in one file are hashed (records_key) and looked up among those
// kept; an equal list already kept gains a reader, else the list takes a
// free slot. A source let go (scanned again or forgotten) loses its hold on
// each, and a list no source holds frees its slot.
//
// A source is queued when it is found, when its text changes and when a
// file it read changes; a queued source keeps its last records until it is
// scanned again, so a query may ask for the changed ones to be scanned
// first (rescan_changed_sources) and leave the first scans of a new folder
// to the background.
#include "lsp/index/workspace_index.h"

#include <algorithm>
#include <filesystem>

#include "lsp/analysis/analysis.h"
#include "lsp/documents/workspace.h"
#include "lsp/index/workspace_files.h"
#include "platform/path_spelling.h"

namespace fs = std::filesystem;

namespace {

std::string generic(const std::string& path) { return normal_host_path(path); }

bool is_within(const std::string& path, const std::string& folder) { return host_path_is_within(path, folder); }

// A new text gets the table's size as its number, so a number is also the text's position: with
// three entries held, the next new text becomes 3 and is pushed at index 3. The map and the vector
// must only grow together, through here, or the numbers held in records would point at other
// texts.
std::uint32_t number_of(std::vector<std::string>& table, std::unordered_map<std::string, std::uint32_t>& numbers,
                        const std::string& text) {
  auto [at, added] = numbers.try_emplace(text, static_cast<std::uint32_t>(table.size()));
  if (added) table.push_back(text);
  return at->second;
}

// pending_set mirrors pending, so a path stands in the queue at most once, and queuing it again
// keeps its first place.
void queue_source(workspace_index& index, const std::string& path) {
  if (index.pending_set.insert(path).second) index.pending.push_back(path);
}

// One hashing step; the product wraps modulo 2^64, which unsigned arithmetic defines. The result
// depends on the order in which values are mixed in.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * 1099511628211ull; }

// Equal lists in equal order give equal keys. The reverse does not hold, so a key only narrows the
// search and hold_header_records compares the lists themselves.
std::uint64_t records_key(const std::vector<indexed_definition>& definitions,
                          const std::vector<indexed_replacement>& replacements) {
  std::uint64_t hash = 14695981039346656037ull;
  auto mix_span = [&](const index_span& span) {
    hash = mix(mix(mix(hash, span.file), span.begin), span.end);
  };
  for (const indexed_definition& definition : definitions) {
    hash = mix(mix(mix(hash, definition.name), definition.value), definition.wins);
    mix_span(definition.name_span);
  }
  // Mixing in the count marks where the definitions end and the replacements begin.
  hash = mix(hash, definitions.size());
  for (const indexed_replacement& replacement : replacements) {
    hash = mix(hash, replacement.name);
    mix_span(replacement.span);
  }
  return mix(hash, replacements.size());
}

// Returns the slot of records equal to these, kept if none was, with one more reader.
std::uint32_t hold_header_records(workspace_index& index, std::vector<indexed_definition> definitions,
                                  std::vector<indexed_replacement> replacements) {
  std::uint64_t key = records_key(definitions, replacements);
  auto [first, last] = index.header_records_by_key.equal_range(key);
  // Different lists may share a key, so each candidate is compared in full. On a match the lists
  // passed in are dropped and the kept ones gain a reader.
  for (auto at = first; at != last; ++at) {
    header_record_list& kept = index.header_records[at->second];
    if (kept.definitions == definitions && kept.replacements == replacements) {
      ++kept.readers;
      return at->second;
    }
  }
  std::uint32_t slot;
  // A freed slot is taken before the table grows. Slots are never moved or removed, since sources
  // hold their numbers.
  if (!index.free_header_records.empty()) {
    slot = index.free_header_records.back();
    index.free_header_records.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(index.header_records.size());
    index.header_records.emplace_back();
  }
  header_record_list& kept = index.header_records[slot];
  kept.key = key;
  kept.readers = 1;
  kept.definitions = std::move(definitions);
  kept.replacements = std::move(replacements);
  // Lists built by push_back may carry spare capacity, and these stay as long as a source reads
  // them.
  kept.definitions.shrink_to_fit();
  kept.replacements.shrink_to_fit();
  index.header_records_by_key.emplace(key, slot);
  return slot;
}

// Gives up one reader's hold. The slot must be held by the caller, once for each call; the last
// release empties the list and offers the slot for reuse.
void release_header_records(workspace_index& index, std::uint32_t slot) {
  header_record_list& kept = index.header_records[slot];
  if (--kept.readers > 0) return;
  auto [first, last] = index.header_records_by_key.equal_range(kept.key);
  // Another list may have the same key, so only the entry naming this slot goes. The erase
  // invalidates the iterator, hence the break.
  for (auto at = first; at != last; ++at)
    if (at->second == slot) {
      index.header_records_by_key.erase(at);
      break;
    }
  // This comes after the search above, which still needs kept.key.
  kept = header_record_list{};
  index.free_header_records.push_back(slot);
}

// Drops a source's records and its holds on header lists, and does nothing for a source not
// scanned yet. known_sources and the queue are left alone, so keep_source can use it to replace
// records.
void let_go_of_source(workspace_index& index, const std::string& path) {
  auto found = index.sources.find(path);
  if (found == index.sources.end()) return;
  for (std::uint32_t slot : found->second.headers) release_header_records(index, slot);
  index.sources.erase(found);
}

// path must not refer to a string inside the index's own containers, because they are erased from
// while path is still in use. A scan already handed out is not recalled; accept_scanned_source
// drops its answer, as the path is no longer known.
void forget_source(workspace_index& index, const std::string& path) {
  let_go_of_source(index, path);
  index.known_sources.erase(path);
  // The set tells cheaply whether the linear pass over the queue is needed at all.
  if (index.pending_set.erase(path))
    index.pending.erase(std::remove(index.pending.begin(), index.pending.end(), path), index.pending.end());
}

}  // namespace

// Translates the analysis's positions into the index's numbers. file_numbers and definition_names
// run parallel to analysis.files and analysis.definitions, so a position there can be looked up
// directly. The result still holds the records of every file together; keep_source splits them.
indexed_source record_analysis(workspace_index& index, const std::string& folder, const document_analysis& analysis) {
  indexed_source source;
  source.folder = folder;
  std::vector<std::uint32_t> file_numbers;
  for (const scanned_file& file : analysis.files) {
    std::uint32_t number = number_of(index.paths, index.path_numbers, file.path.empty() ? file.name : generic(file.path));
    file_numbers.push_back(number);
    // Each file is listed once, in the order first met. The first entry is therefore the source
    // itself, which analyse_source puts at files[0], and keep_source relies on that.
    if (std::find(source.files_read.begin(), source.files_read.end(), number) == source.files_read.end())
      source.files_read.push_back(number);
  }
  // With file_numbers {7, 3, 7}, a span in file 2 becomes one in the index's file 7. A negative or
  // too large file position gives nullopt, and the record is left out.
  auto span_of = [&](const file_span& span) -> std::optional<index_span> {
    if (span.file < 0 || static_cast<std::size_t>(span.file) >= file_numbers.size()) return std::nullopt;
    return index_span{file_numbers[span.file], span.begin, span.end};
  };
  std::vector<std::uint32_t> definition_names;
  for (std::size_t at = 0; at < analysis.definitions.size(); ++at) {
    const definition_record& definition = analysis.definitions[at];
    std::uint32_t name = number_of(index.names, index.name_numbers, definition.name);
    // The name is pushed before the span is checked, so a definition without a usable place still
    // takes its position and later replacements find the right name.
    definition_names.push_back(name);
    auto span = span_of(definition.name_span);
    if (!span) continue;
    // The last field is true when the winner is this very definition or is negative: at position
    // 2, a winner of 2 or -1 gives true, a winner of 5 gives false.
    source.definitions.push_back({name, number_of(index.names, index.name_numbers, definition.value), *span,
                                  definition.winner == static_cast<int>(at) || definition.winner < 0});
  }
  // A replacement points at its definition by position; only that definition's name number is
  // recorded, not which definition it was.
  for (const replacement_record& replacement : analysis.replacements) {
    if (replacement.definition < 0 || static_cast<std::size_t>(replacement.definition) >= definition_names.size())
      continue;
    if (auto span = span_of(replacement.name_span))
      source.replacements.push_back({definition_names[replacement.definition], *span});
  }
  source.definitions.shrink_to_fit();
  source.replacements.shrink_to_fit();
  source.files_read.shrink_to_fit();
  source.output_hash = output_hash_of(analysis.output);
  return source;
}

namespace {

// Scans in this process and stores the result. A source that cannot be analysed is forgotten,
// along with the records of its last scan.
void scan_source(workspace_index& index, const std::string& path, const client_run_settings& settings,
                 const editor_texts& texts) {
  auto analysis = analyse_source(index, path, settings, texts);
  if (!analysis) return forget_source(index, path);
  keep_source(index, path, record_analysis(index, folder_holding(index, path), *analysis));
}

// The queue must not be empty. The path leaves pending_set too, so a change noted while it is
// being scanned can queue it again.
std::string take_pending(workspace_index& index) {
  std::string path = std::move(index.pending.front());
  index.pending.pop_front();
  index.pending_set.erase(path);
  return path;
}

}  // namespace

// Reads the index without changing it. The editor's text goes before the one on disk; the result
// is nullopt when neither exists or when no index folder holds the path.
std::optional<document_analysis> analyse_source(const workspace_index& index, const std::string& path,
                                                const client_run_settings& settings, const editor_texts& texts) {
  std::optional<std::string> text = texts ? texts(path) : std::nullopt;
  if (!text) text = disk_text(path);
  std::string folder = folder_holding(index, path);
  if (!text || folder.empty()) return std::nullopt;
  run_setup setup = find_run_setup(path, folder, settings);
  analysis_request request;
  request.directory = setup.directory;
  request.include_dirs = setup.include_dirs;
  request.document_name = setup.document_name;
  request.document_text = std::move(*text);
  request.editor_text = texts;
  document_analysis analysis = analyse_document(request);
  // files[0] must exist and be the source itself, under its full path and not the document name of
  // its run, as record_analysis numbers files by path.
  if (analysis.files.empty()) analysis.files.push_back({setup.document_name, path, {}});
  analysis.files[0].path = path;
  return analysis;
}

std::uint64_t output_hash_of(const std::string& output) {
  std::uint64_t hash = 14695981039346656037ull;
  // The unsigned type matters: a byte 0xE9 enters as 233 on every platform, where a signed char
  // would enter as -23 and flip the high bits.
  for (unsigned char byte : output) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

// The longest match wins: with folders /w and /w/lib, /w/lib/a.c belongs to /w/lib. An empty
// result means that no folder holds the path, and callers test for that.
std::string folder_holding(const workspace_index& index, const std::string& path) {
  std::string best;
  for (const std::string& folder : index.folders)
    if (is_within(path, folder) && folder.size() > best.size()) best = folder;
  return best;
}

// The added folders are worked out against the old list before it is replaced, so only they are
// listed from disk; files of folders that stay are not queued again.
void set_index_folders(workspace_index& index, const std::vector<std::string>& folders) {
  std::vector<std::string> normal;
  for (const std::string& folder : folders) normal.push_back(generic(folder));
  std::vector<std::string> added;
  for (const std::string& folder : normal)
    if (std::find(index.folders.begin(), index.folders.end(), folder) == index.folders.end()) added.push_back(folder);
  index.folders = normal;
  if (index.source_patterns.empty()) index.source_patterns = default_source_patterns();
  // The loop runs over a copy because forget_source erases from known_sources. A source of a
  // removed folder stays if another folder still holds it.
  for (const std::string& path : std::vector<std::string>(index.known_sources.begin(), index.known_sources.end()))
    if (folder_holding(index, path).empty()) forget_source(index, path);
  for (const std::string& folder : added)
    for (const std::string& path : list_workspace_files(folder))
      if (is_source_path(path, index.source_patterns) && index.known_sources.insert(path).second)
        queue_source(index, path);
}

// Sources handed to workers count as still to do: 10 known, 3 queued and 2 in flight give 10 and
// 5.
index_progress progress_of(const workspace_index& index) {
  return {index.known_sources.size(), index.pending.size() + index.in_flight};
}

// May return fewer than count when the queue runs short. Each path taken stays in in_flight until
// accept_scanned_source or return_unscanned_source is called for it, once.
std::vector<std::string> take_pending_sources(workspace_index& index, std::size_t count) {
  std::vector<std::string> taken;
  while (taken.size() < count && !index.pending.empty()) taken.push_back(take_pending(index));
  index.in_flight += taken.size();
  return taken;
}

void accept_scanned_source(workspace_index& index, const std::string& path, std::optional<indexed_source> source,
                           std::uint64_t since) {
  // The count falls even when the answer is then dropped, as the scan is over either way.
  if (index.in_flight > 0) --index.in_flight;
  // The source may have been forgotten, or its folder removed, while it was being scanned.
  if (!index.known_sources.count(path) || folder_holding(index, path).empty()) return;
  auto changed_since = [&](const std::string& file) {
    auto changed = index.changed_at.find(file);
    // since is the change count when the scan was handed out. With since 12, a file changed at 13
    // is newer than the scan, while one changed at 12 was already in place.
    return changed != index.changed_at.end() && changed->second > since;
  };
  if (!source) {
    // It may have appeared again since; it is queued then.
    if (!changed_since(path)) forget_source(index, path);
    return;
  }
  // A file it read changed after the scan began: the records may be of its old text.
  bool outdated = false;
  for (std::uint32_t file : source->files_read)
    if (changed_since(index.paths[file])) outdated = true;
  // The folders may have changed during the scan, so the folder is looked up again.
  source->folder = folder_holding(index, path);
  keep_source(index, path, std::move(*source));
  // Outdated records are kept all the same, so that queries have something to go by until the new
  // scan replaces them.
  if (outdated) queue_source(index, path);
}

// Splits the records by the file they lie in: with files_read {4, 9}, those in file 4 stay with
// the source and those in file 9 become a shared list. The source's earlier records are let go
// first, so its holds are never counted twice.
void keep_source(workspace_index& index, const std::string& path, indexed_source source) {
  let_go_of_source(index, path);
  const std::uint32_t own_file = source.files_read.empty() ? UINT32_MAX : source.files_read.front();
  // Each other file's records, in the order the scan met them.
  std::map<std::uint32_t, std::pair<std::vector<indexed_definition>, std::vector<indexed_replacement>>> by_file;
  std::vector<indexed_definition> own_definitions;
  std::vector<indexed_replacement> own_replacements;
  // The scan's order is kept within each file, since both the key and the comparison of shared
  // lists depend on it.
  for (indexed_definition& definition : source.definitions) {
    if (definition.name_span.file == own_file) own_definitions.push_back(definition);
    else by_file[definition.name_span.file].first.push_back(definition);
  }
  for (indexed_replacement& replacement : source.replacements) {
    if (replacement.span.file == own_file) own_replacements.push_back(replacement);
    else by_file[replacement.span.file].second.push_back(replacement);
  }
  source.definitions = std::move(own_definitions);
  source.replacements = std::move(own_replacements);
  source.definitions.shrink_to_fit();
  source.replacements.shrink_to_fit();
  // The slots are assigned here, so whatever the incoming source carried is replaced.
  source.headers.clear();
  for (auto& [file, records] : by_file)
    source.headers.push_back(hold_header_records(index, std::move(records.first), std::move(records.second)));
  source.headers.shrink_to_fit();
  index.sources[path] = std::move(source);
}

// Visits a header's list once however many sources share it, and passes over free slots.
void for_each_record_list(const workspace_index& index,
                          const std::function<void(const std::vector<indexed_definition>&,
                                                   const std::vector<indexed_replacement>&)>& each) {
  for (const auto& [path, source] : index.sources) each(source.definitions, source.replacements);
  for (const header_record_list& kept : index.header_records)
    if (kept.readers > 0) each(kept.definitions, kept.replacements);
}

// Gives everything one source saw: its own records, then each shared list it holds, which other
// sources may hold too.
void for_each_record_list_of(const workspace_index& index, const indexed_source& source,
                             const std::function<void(const std::vector<indexed_definition>&,
                                                      const std::vector<indexed_replacement>&)>& each) {
  each(source.definitions, source.replacements);
  for (std::uint32_t slot : source.headers)
    each(index.header_records[slot].definitions, index.header_records[slot].replacements);
}

// The path goes to the back of the queue, unless the source was forgotten meanwhile or a change
// has already queued it.
void return_unscanned_source(workspace_index& index, const std::string& path) {
  if (index.in_flight > 0) --index.in_flight;
  if (index.known_sources.count(path)) queue_source(index, path);
}

// Returns false only on an empty queue, so callers can loop on it; a source that could not be read
// and was forgotten still returns true.
bool scan_next_source(workspace_index& index, const client_run_settings& settings, const editor_texts& texts) {
  if (index.pending.empty()) return false;
  scan_source(index, take_pending(index), settings, texts);
  return true;
}

void rescan_changed_sources(workspace_index& index, const client_run_settings& settings, const editor_texts& texts) {
  // Collected first, because scanning may forget a source and alter what is being walked. A queued
  // path with records is a changed one; one without still awaits its first scan and is left
  // queued.
  std::vector<std::string> changed;
  for (const std::string& path : index.pending)
    if (index.sources.count(path)) changed.push_back(path);
  for (const std::string& path : changed) {
    // Taking the path out of the set alone marks it as done and keeps forget_source from searching
    // the queue.
    index.pending_set.erase(path);
    scan_source(index, path, settings, texts);
  }
  // One pass then drops all marked paths: from {a, b, c} with only b scanned before, {a, c}
  // remains in order.
  index.pending.erase(std::remove_if(index.pending.begin(), index.pending.end(),
                                     [&](const std::string& path) { return !index.pending_set.count(path); }),
                      index.pending.end());
}

void scan_all_sources(workspace_index& index, const client_run_settings& settings, const editor_texts& texts) {
  // With a quiet time of zero every noted edit is due, so its sources are queued before the loop
  // starts.
  take_edits(index, std::chrono::steady_clock::duration::zero());
  while (scan_next_source(index, settings, texts)) {
  }
}

// Only notes the time; take_edits queues the sources later. Another edit of the same file
// overwrites the time and so restarts its quiet period.
void note_file_edited(workspace_index& index, const std::string& path) {
  index.edited[path] = std::chrono::steady_clock::now();
}

// With a quiet time of 500 ms, a file edited 200 ms ago waits and one edited 700 ms ago is passed
// on. Returns true once no edit is waiting.
bool take_edits(workspace_index& index, std::chrono::steady_clock::duration quiet) {
  const auto now = std::chrono::steady_clock::now();
  for (auto edit = index.edited.begin(); edit != index.edited.end();) {
    if (now - edit->second < quiet) {
      ++edit;
      continue;
    }
    note_file_changed(index, edit->first);
    // Erased only after the call above, which reads the path from this entry; erase gives the next
    // one to look at.
    edit = index.edited.erase(edit);
  }
  return index.edited.empty();
}

void note_file_changed(workspace_index& index, const std::string& changed_path) {
  std::string path = generic(changed_path);
  // Every change is numbered, header or source, as accept_scanned_source compares these numbers
  // for each file a scan read.
  index.changed_at[path] = ++index.changes;
  std::error_code error;
  // The overload with an error code does not throw, and a missing file simply counts as not
  // present.
  bool present = fs::is_regular_file(path, error);
  if (is_source_path(path, index.source_patterns) && !folder_holding(index, path).empty()) {
    if (!present) {
      forget_source(index, path);
    } else {
      index.known_sources.insert(path);
      queue_source(index, path);
    }
  }
  auto number = find_path_number(index, path);
  // A path without a number was never met by a recorded scan, so no source can have read it.
  if (!number) return;
  // Queuing leaves index.sources untouched, so the walk stays valid; a source queued above is not
  // queued twice.
  for (const auto& [source_path, source] : index.sources)
    if (std::find(source.files_read.begin(), source.files_read.end(), *number) != source.files_read.end())
      queue_source(index, source_path);
}

// Normalises the path before the lookup and adds nothing to the table.
std::optional<std::uint32_t> find_path_number(const workspace_index& index, const std::string& path) {
  auto found = index.path_numbers.find(generic(path));
  if (found == index.path_numbers.end()) return std::nullopt;
  return found->second;
}

// Takes the path as spelled, unlike find_path_number. It must already be in normal form, or the
// file would get a second number that lookups do not find.
std::uint32_t number_of_path(workspace_index& index, const std::string& path) {
  return number_of(index.paths, index.path_numbers, path);
}

std::uint32_t number_of_name(workspace_index& index, const std::string& name) {
  return number_of(index.names, index.name_numbers, name);
}

// Names and values share one table, so a number found here may belong to a text met only as a
// value.
std::optional<std::uint32_t> find_name_number(const workspace_index& index, const std::string& name) {
  auto found = index.name_numbers.find(name);
  if (found == index.name_numbers.end()) return std::nullopt;
  return found->second;
}
