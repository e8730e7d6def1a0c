// Printing a file through the spooler command from within its directory, and
// keeping the current drive and directory so they can be restored.
#pragma once

#include <cstddef>

inline constexpr std::size_t directory_size = 128;

struct drive_dir_slot {
  bool recorded = false;            // the slot holds a recording
  int drive = 0;                    // 0 for a:
  char directory[directory_size]{}; // a separator followed by the current directory
};

extern drive_dir_slot startup_slot;
extern drive_dir_slot command_slot;

// 1 when the spooler command was run, 0 when the file's drive or directory
// could not be made current.
int spool_file(const char* path);
// The command interpreter's result for line.
int run_command(const char* line);
void save_drive_dir(drive_dir_slot& slot);
void restore_drive_dir(const drive_dir_slot& slot);
// The lower-case letter of the drive current afterwards.
char select_drive(char letter);
// Records startup_slot if it is not yet recorded, then change_dir; 0 on success.
int change_dir_saving(const char* path);
// Changes drive and directory; 0 on success, non-zero on failure.
int change_dir(const char* path);
