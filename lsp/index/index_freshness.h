// The index's own look at the disk, for a client that sends no
// watched-file notices: the size and time of change of every file the
// index read, of the run files that may serve its sources, and the
// folders' lists of files for sources created, a step at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lsp/index/workspace_index.h"

// A file as a look at it found it.
struct file_stamp {
  bool exists = false;
  long long size = -1;
  std::int64_t modified = 0;
  bool operator==(const file_stamp&) const = default;
};

// Where the checks stand: a round stats every file once, step by step,
// and ends by listing the folders again.
struct index_disk_check {
  std::vector<file_stamp> stamps;               // by number into workspace_index::paths: as last seen
  std::map<std::string, file_stamp> run_files;  // zpp_flags.txt and zpp_commands.json that may serve a source
  std::size_t next = 0;                         // the path number the round under way stats next
  bool round_under_way = false;
  std::chrono::steady_clock::time_point round_ended{};  // when the last round ended
  std::chrono::steady_clock::duration round_cost{};     // the time its steps took, together
  std::chrono::steady_clock::duration cost_so_far{};    // that of the round under way
};

// Returns whether path names a run file (zpp_flags.txt or
// zpp_commands.json), whose change may change the run of every source
// below its folder.
bool is_run_file(const std::string& path);

// Queues every known source below the folder of the run file at path (the
// folder above, for a build/zpp_commands.json).
void note_run_file_changed(workspace_index& index, const std::string& path);

// Returns the stamp of the file at path now.
file_stamp stamp_file(const std::string& path);

// Stamps the files the index read that have no stamp yet: those its last
// scans met first, as they stand right after the scans.
void stamp_new_files(index_disk_check& check, const workspace_index& index);

// Begins a round, unless one is under way.
void begin_disk_round(index_disk_check& check, const workspace_index& index);

// Stats up to limit files of the round under way. Each file whose stamp
// changed is noted to the index (note_file_changed: every source that read
// it is queued, a source gone is forgotten). Once every file is statted,
// the folders are listed again: a source not known yet is added and
// queued, and a run file created, changed or gone queues every source
// below its folder. Returns whether anything changed.
bool step_disk_round(index_disk_check& check, workspace_index& index, std::size_t limit);

// Runs the rest of the round under way, or a new round unless one ended
// less than max_age ago, when no more than budget files are left in it;
// else budget of them, leaving the rest (and the listing) under way.
// Returns whether anything changed.
bool check_disk_now(index_disk_check& check, workspace_index& index, std::chrono::steady_clock::duration max_age,
                    std::size_t budget);
