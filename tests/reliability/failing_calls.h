// Failing entries for the POSIX call table, for fault sweeps in forked
// children. Each fake counts the calls it sees on the kinds of file it is
// told to watch and misbehaves on exactly one of them, the nth; all other
// calls go to the real entry. What happened is kept in a fault_report in
// memory shared with the parent, so the parent learns whether the fault
// fired and on which file.
#pragma once

#include <string>

// The table entries that can be made to fail.
enum class failing_entry { read, read_at, write, seek, truncate, close, open, unlink };

// How the chosen call misbehaves.
enum class fault_kind {
  eio,          // fails with EIO (a close still closes the real descriptor)
  enospc,       // fails with ENOSPC
  zero_bytes,   // read or write returns 0
  fewer_bytes,  // read: ends right after the first CR, else half; write: half
};

// Kinds of file a call can concern; a plan watches a set of them.
enum file_kind : unsigned {
  standard_file = 1,  // descriptors 0-2
  source_file = 2,    // *.c in the work directory
  include_file = 4,   // *.h
  output_file = 8,    // *.p
  store_file = 16,    // anything in ZIRVOTMP
  other_file = 32,
  every_file = 63,
};

// Filled in by the child, read by the parent after the child has ended.
struct fault_report {
  int watched_calls = 0;  // calls seen on watched files
  bool fired = false;     // the nth watched call misbehaved
  unsigned fired_file = 0;  // its file_kind
  char fired_path[512] = {};  // the path it concerned (from /proc for descriptors)
  bool fired_behind = false;  // it was made by a thread other than the program's (a write behind)
};

// A fault_report in anonymous shared memory, mapped before the fork.
struct shared_fault_report {
  fault_report* report;
  shared_fault_report();
  ~shared_fault_report();
  shared_fault_report(const shared_fault_report&) = delete;
  shared_fault_report& operator=(const shared_fault_report&) = delete;
  void reset() { *report = fault_report{}; }
};

struct fault_plan {
  failing_entry entry;
  fault_kind fault;
  unsigned watched_files;      // file_kind bits
  int failing_call;            // 1 for the first watched call
  std::string store_directory;  // ZIRVOTMP of the run, to tell store files apart
};

// In the child: replaces the plan's entry in the active POSIX call table.
void install_failing_call(const fault_plan& plan, fault_report* report);

// The file_kind of a path as the run names it.
unsigned classify_path(const std::string& path, const std::string& store_directory);
