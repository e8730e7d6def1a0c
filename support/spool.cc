// Printing through the spooler, and keeping drive and directory. spool_file
// records where the program stands, makes the file's drive and directory
// current, runs "SPOOLER name SPOOLDEV" there with the bare file name, and
// returns: first the file's drive gets its old directory back, then the
// recorded drive and directory are made current again. The first recording
// of a run goes into startup_slot, which cleanup_exit restores at the end.
//
// Paths separate components with '\' or '/', so the last separator of either
// kind splits the directory from the file name. The file name is quoted for
// the command interpreter (dos_quote_argument), so that no byte of it (a
// blank, a quote, ';', "$(...)", '&') can change the command that runs; a
// name that the interpreter has no safe quoting for, or a line that would
// not fit its buffer, is not run, and spool_file gives 0. SPOOLER and
// SPOOLDEV are the user's own settings and go into the line as given. A
// directory that cannot be recorded is not left.
#include "support/spool.h"

#include <cstdio>
#include <cstring>

#include "platform/host_path.h"
#include "platform/system.h"
#include "support/wildcard.h"

drive_dir_slot startup_slot;
drive_dir_slot command_slot;

namespace {

constexpr const char* drive_pattern = "[a-zA-Z]:*";
constexpr const char* default_spooler = "PRINT";
constexpr std::size_t command_line_size = 4096;
constexpr std::size_t directory_part_size = 1024;

char lower_case(char letter) { return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter; }

const char* value_or(const char* name, const char* fallback) {
  const char* value = dos_getenv(name);
  return value != nullptr ? value : fallback;
}

// Formats "command name device" with the name quoted for the interpreter;
// false when it does not fit or the name cannot be quoted safely.
bool format_command_line(const char* file_name, char* line) {
  char quoted[command_line_size];
  if (dos_quote_argument(file_name, quoted, sizeof quoted) == 0) return false;
  const int length = std::snprintf(line, command_line_size, "%s %s %s", value_or("SPOOLER", default_spooler), quoted,
                                   value_or("SPOOLDEV", ""));
  return length >= 0 && static_cast<std::size_t>(length) < command_line_size;
}

}  // namespace

int spool_file(const char* path) {
  drive_dir_slot own_slot;
  drive_dir_slot& slot = startup_slot.recorded ? own_slot : startup_slot;
  save_drive_dir(slot);
  if (!slot.recorded) return 0;  // nowhere to come back to

  const bool has_drive = pattern_match(path, drive_pattern) == 1;
  const char* rest = has_drive ? path + 2 : path;
  const char* last_separator = nullptr;
  for (const char* at = rest; *at != '\0'; ++at)
    if (is_path_separator(*at)) last_separator = at;

  // The directory part and the bare file name, taken apart before anything
  // is changed so that a name too long to run changes nothing.
  char directory_part[directory_part_size];
  const char* file_name = rest;
  const bool changes_directory = last_separator != nullptr && last_separator > rest;
  if (changes_directory) {
    const auto length = static_cast<std::size_t>(last_separator - rest);
    if (length >= sizeof directory_part) return 0;
    std::memcpy(directory_part, rest, length);
    directory_part[length] = '\0';
    file_name = last_separator + 1;
  } else if (is_path_separator(*rest)) {
    file_name = rest + 1;
  }
  char line[command_line_size];
  if (!format_command_line(file_name, line)) return 0;

  // The file's drive, and its current directory to give back afterwards.
  char drive_directory[directory_size];
  if (has_drive) {
    const char letter = lower_case(path[0]);
    if (select_drive(letter) != letter) return 0;
    drive_directory[0] = '\\';
    if (dos_current_directory(drive_directory + 1, sizeof drive_directory - 1) != 0) {
      dos_select_drive(slot.drive);
      return 0;
    }
  }
  if (changes_directory && change_dir_saving(directory_part) != 0) {
    dos_select_drive(slot.drive);
    return 0;
  }

  run_command(line);

  if (has_drive) change_dir_saving(drive_directory);
  restore_drive_dir(slot);
  return 1;
}

int run_command(const char* line) {
  save_drive_dir(command_slot);
  const int result = dos_run_interpreter(line);
  restore_drive_dir(command_slot);
  return result;
}

void save_drive_dir(drive_dir_slot& slot) {
  slot.drive = dos_current_drive();
  slot.directory[0] = '\\';
  // A directory too long for the slot is not recorded: restoring a cut-off
  // path would go somewhere else.
  slot.recorded = dos_current_directory(slot.directory + 1, sizeof slot.directory - 1) == 0;
  if (!slot.recorded) slot.directory[0] = '\0';
}

void restore_drive_dir(const drive_dir_slot& slot) {
  dos_select_drive(slot.drive);
  if (slot.directory[0] != '\0') dos_change_directory(slot.directory);
}

char select_drive(char letter) {
  dos_select_drive(lower_case(letter) - 'a');
  return static_cast<char>('a' + dos_current_drive());
}

int change_dir_saving(const char* path) {
  if (!startup_slot.recorded) save_drive_dir(startup_slot);
  return change_dir(path);
}

int change_dir(const char* path) {
  if (pattern_match(path, drive_pattern) == 1) {
    const char letter = lower_case(path[0]);
    if (select_drive(letter) != letter) return 1;
    return dos_change_directory(path + 2) == 0 ? 0 : 1;
  }
  return dos_change_directory(path) == 0 ? 0 : 1;
}
