// Path lists. next_path_element builds one element at a time into
// path_result: bytes are copied up to the next ':' (or the end), and "$NAME"
// is replaced by the value of the environment variable NAME, the name ending
// at ':', a separator or the end. A variable that is not set marks the
// element as missing, and the caller gets "" to skip it. The separator only
// splits the list as written, so a value such as "c:\logs" stays whole. A
// separator and the file name follow, so "$DBPATH:" with DBPATH=/var/db
// gives "/var/db\errlog" and then "errlog" (the current directory).
//
// Both '\' and '/' count as separators here (is_path_separator, the platform's rule).
// An element that would not fit path_result, or a variable name longer than
// the name buffer, is treated as missing rather than cut short.
#include "support/path_list.h"

#include <cstring>

#include "platform/host_path.h"
#include "platform/system.h"
#include "support/tracked_files.h"

namespace {

constexpr std::size_t variable_name_size = 226;

char path_result[path_result_size];
const char* list_resume = nullptr;  // where a call without a list goes on; nullptr once used up
char variable_name[variable_name_size];

// The element being built in path_result.
struct element_builder {
  std::size_t length = 0;
  bool missing = false;

  void append(const char* bytes, std::size_t count) {
    if (missing) return;
    if (count >= path_result_size - length) {
      missing = true;  // would not fit with its terminator
      return;
    }
    std::memcpy(path_result + length, bytes, count);
    length += count;
  }
};

// Appends the value of the variable named from `name` on; returns where the
// name ended.
const char* expand_variable(const char* name, element_builder& element) {
  const char* end = name;
  while (*end != '\0' && *end != path_list_separator && !is_path_separator(*end)) ++end;
  const auto length = static_cast<std::size_t>(end - name);
  if (length >= variable_name_size) {
    element.missing = true;
    return end;
  }
  std::memcpy(variable_name, name, length);
  variable_name[length] = '\0';
  const char* value = dos_getenv(variable_name);
  if (value == nullptr)
    element.missing = true;
  else
    element.append(value, std::strlen(value));
  return end;
}

}  // namespace

const char* next_path_element(const char* list, const char* name) {
  const char* at = list != nullptr ? list : list_resume;
  if (at == nullptr) return nullptr;

  element_builder element;
  while (*at != '\0' && *at != path_list_separator) {
    if (*at == '$') {
      at = expand_variable(at + 1, element);
    } else {
      element.append(at, 1);
      ++at;
    }
  }
  list_resume = *at == path_list_separator ? at + 1 : nullptr;

  if (!element.missing && element.length > 0 && !is_path_separator(path_result[element.length - 1]))
    element.append("\\", 1);
  element.append(name, std::strlen(name));
  path_result[element.missing ? 0 : element.length] = '\0';
  return path_result;
}

int open_on_path(const char* list, const char* name, int open_mode, int flags) {
  int result = -1;
  for (const char* path = next_path_element(list, name); path != nullptr; path = next_path_element(nullptr, name)) {
    if (*path == '\0') continue;
    const int handle = tracked_open(path, open_mode, flags);
    if (handle >= 0) return handle;
    result = handle;
  }
  return result;
}
