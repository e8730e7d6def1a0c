// The dependency file. The file is emptied when the run starts and opened
// again for each rule, so it holds no handle while sources are scanned and
// every include level keeps its handle. Names are written as they were
// opened, with the bytes that make would read specially escaped: a blank or
// tab or '#' gets a backslash before it and '$' is doubled. The file is
// binary so that the rules end in a plain LF, as make expects.
#include "preprocessor/dependency_file.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "platform/system.h"
#include "preprocessor/run_end.h"
#include "support/tracked_files.h"

namespace {

const char* dependency_file_name = nullptr;  // ZPP_DEPFILE, or nullptr when not set
std::vector<std::string> included_files;     // of the current source, in the order first included

std::string escaped_for_make(const char* name) {
  std::string escaped;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ' ' || *c == '\t' || *c == '#') escaped += '\\';
    if (*c == '$') escaped += '$';
    escaped += *c;
  }
  return escaped;
}

}  // namespace

void start_dependency_file() {
  dependency_file_name = dos_getenv("ZPP_DEPFILE");
  if (dependency_file_name != nullptr && dependency_file_name[0] == '\0') dependency_file_name = nullptr;
  if (dependency_file_name == nullptr) return;
  dos_stream* file = tracked_fopen(dependency_file_name, "w", TF_BINARY);
  if (file == nullptr) {
    dos_printf(dos_standard_output(), "cannot creat %s\n", dependency_file_name);
    fatal_exit(10);
  }
  if (tracked_fclose(file) < 0) {
    dos_printf(dos_standard_output(), "cannot write %s\n", dependency_file_name);
    fatal_exit(10);
  }
}

void begin_dependency_rule() { included_files.clear(); }

void note_included_file(const char* path) {
  if (dependency_file_name == nullptr) return;
  if (std::find(included_files.begin(), included_files.end(), path) == included_files.end()) {
    included_files.emplace_back(path);
  }
}

void write_dependency_rule(const char* output, const char* source) {
  if (dependency_file_name == nullptr) return;
  std::string rule = escaped_for_make(output) + ": " + escaped_for_make(source);
  for (const std::string& included : included_files) rule += ' ' + escaped_for_make(included.c_str());
  rule += '\n';
  dos_stream* file = tracked_fopen(dependency_file_name, "a", TF_BINARY);
  bool written = file != nullptr && dos_stream_write(file, rule.data(), rule.size()) == 0;
  if (file != nullptr && tracked_fclose(file) < 0) written = false;
  if (!written) {
    dos_printf(dos_standard_output(), "cannot write %s\n", dependency_file_name);
    fatal_exit(10);
  }
}
