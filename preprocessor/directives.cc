// The directives. A keyword is told by its leading bytes only, so defines
// acts as define and includes as include; any other keyword vanishes with
// its delimiter. define reads a name ended by a blank or tab and a value
// ended by a blank, tab or newline, and stores them; the value's delimiter
// becomes the previous character, so a newline there leaves nothing of the
// line in the output. include reads a name that must end in a double quote,
// opens an absolute name as it stands (the host's rule: a leading '/' on
// POSIX) and finds any other in "." and then each -I directory, scans it
// into the same output, and goes on as if at the start of a line, so the
// newline after the directive stands as a blank line after the included text.
//
// Most define directives lie whole in the stream's buffer: those are read
// there (define_line.cc), and both ways store the words through
// store_definition.
//
// The file included while nothing is defined yet, most likely the header
// of definitions that every source includes first, is kept open by the
// platform after its close (dos_keep_when_closed), so that the next
// source's open of the same path costs a stat instead of an open, an fstat
// and a close; it is read as always.
//
// Nesting needs one handle per open include: with the standard streams, the
// source, the output and the store file taken, fourteen levels open and the
// next include finds no free handle and ends the run with "cannot open",
// which also ends a file that includes itself. The search goes on past a
// candidate only when no file is there; any other failed open ends it, and
// so does a candidate too long for any path the system accepts (or that the
// host finds too long), since the file may well be there. A candidate
// that is the output being written (the same file, by whatever name or
// link) is there but is never scanned: reading back what the scan appends
// to it would never end.
//
// With ZPP_DIAGNOSTICS, messages name the directive's line (the current
// place's message line, set by the scanner), and the likely mistakes that
// the rules accept silently are warned about: a keyword that is no
// directive, and a definition that loses against an earlier one of the
// same name with another value.
#include "preprocessor/directives.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/handles.h"
#include "platform/host_path.h"
#include "preprocessor/dependency_file.h"
#include "preprocessor/diagnostics.h"
#include "preprocessor/header_reuse.h"
#include "preprocessor/macro_lookup.h"
#include "preprocessor/macro_store.h"
#include "preprocessor/run_end.h"
#include "preprocessor/run_state.h"
#include "preprocessor/scanner.h"
#include "support/tracked_files.h"

namespace {

bool names_no_file(int error_number) {
  return error_number == ENOENT || error_number == ENOTDIR || error_number == EISDIR;
}

// The included stream, or nullptr (closed) when it is the output file.
dos_stream* unless_output(dos_stream* included) {
  if (output_stream == nullptr || !dos_same_open_file(included->handle, output_stream->handle)) return included;
  tracked_fclose(included);
  return nullptr;
}

bool keyword_is(std::string_view keyword) {
  return token_length >= static_cast<int>(keyword.size()) &&
         std::memcmp(token_buffer, keyword.data(), keyword.size()) == 0;
}

[[noreturn]] void report_syntax_error(message_kind kind, const char* message) {
  located_printf(kind, dos_standard_error(), "%s\n", message);
  fatal_exit(10);
}

// The first definition of a name wins; a later one with another value is
// most likely a mistake.
void warn_if_defined_otherwise(const source_place& place, std::string_view name, std::string_view value) {
  macro_record first;
  if (!find_macro(reinterpret_cast<const unsigned char*>(name.data()), name.size(), first)) return;
  if (std::string_view(first.value) == value) return;
  warn_at(message_kind::redefinition, place, place.message_line, "%s is already defined as %s: this definition, as %s, is ignored",
          std::string(name).c_str(), first.value, std::string(value).c_str());
}


// What ends the words of the directives.
constexpr delimiter_set define_name_ends{" \t"};
constexpr delimiter_set define_value_ends{" \t\n"};
constexpr delimiter_set include_name_ends{" \t\"\n"};

void handle_define(source_place& place, int& previous) {
  char name[staging_size];
  char value[value_size];
  const token_read name_read = read_token(place, name, sizeof name, define_name_ends);
  if (name_read.delimiter == end_of_stream) report_syntax_error(message_kind::define_syntax, "error parsing define");
  const token_read value_read = read_token(place, value, sizeof value, define_value_ends);
  if (value_read.delimiter == end_of_stream) report_syntax_error(message_kind::define_syntax, "error parsing define");
  if (name_read.too_long) report_syntax_error(message_kind::define_name_too_long, "define name too long");
  if (value_read.too_long) report_syntax_error(message_kind::define_value_too_long, "define value too long");
  // A zero byte read into a word ends it as stored.
  store_definition(place, name, value, {name_read.begin, name_read.end}, {value_read.begin, value_read.end});
  previous = value_read.delimiter;
}

void handle_include(source_place& place, int& previous) {
  char name[staging_size];
  char path[path_size];
  const token_read name_read = read_token(place, name, sizeof name, include_name_ends);
  if (name_read.delimiter != '"') report_syntax_error(message_kind::invalid_include, "invalid include");
  dos_stream* included = name_read.too_long ? nullptr : open_include(name, path);
  if (scan_watch != nullptr) {
    scan_watch->include_read(place, name, {name_read.begin, name_read.end}, included != nullptr ? path : nullptr);
  }
  if (included == nullptr) {
    located_printf(message_kind::include_not_found, dos_standard_output(), "cannot open %s\n", name);
    fatal_exit(10);
  }
  const bool first_definitions = is_first_header_include();
  note_included_file(path);
  scan_stream(included, path);
  // A file included while nothing is defined is most likely the header of
  // definitions that the next source includes too.
  if (first_definitions) dos_keep_when_closed(included->handle, path);
  tracked_fclose(included);
  previous = '\n';
}

}  // namespace

void store_definition(const source_place& place, std::string_view name, std::string_view value, text_span name_at,
                      text_span value_at) {
  if (diagnostics.warnings) warn_if_defined_otherwise(place, name, value);
  define_macro(name, value);
  if (scan_watch != nullptr) scan_watch->definition_stored(place, name, value, name_at, value_at);
}

directive_kind handle_directive(source_place& place, int& previous) {
  if (keyword_is("define")) {
    handle_define(place, previous);
    return directive_kind::define;
  }
  if (keyword_is("include")) {
    handle_include(place, previous);
    return directive_kind::include;
  }
  if (diagnostics.warnings) {
    // The keyword's delimiter went with it; the rest of its line is text.
    const std::string keyword(reinterpret_cast<const char*>(token_buffer), static_cast<std::size_t>(token_length - 1));
    warn_at(message_kind::not_a_directive, place, place.message_line,
            "$%s is no directive: it vanished with the byte after it, and the rest of its line is text",
            keyword.c_str());
  }
  return directive_kind::other;
}

dos_stream* open_include(const char* name, char* path) {
  if (is_absolute_path(name)) {
    const std::size_t length = std::strlen(name);
    if (length >= path_size) return nullptr;
    std::memcpy(path, name, length + 1);
    dos_stream* stream = tracked_fopen(path, "r", TF_TEXT);
    return stream != nullptr ? unless_output(stream) : nullptr;
  }
  const std::size_t name_length = std::strlen(name);
  for (int i = 0; i < include_count; ++i) {
    // "dir/name", as "%s/%s" would format it.
    const std::size_t directory_length = std::strlen(include_paths[i]);
    if (directory_length + 1 + name_length >= path_size) return nullptr;
    std::memcpy(path, include_paths[i], directory_length);
    path[directory_length] = '/';
    std::memcpy(path + directory_length + 1, name, name_length + 1);
    if (dos_stream* stream = tracked_fopen(path, "r", TF_TEXT)) return unless_output(stream);
    // Only a file that is not there sends the search on; one that is there
    // but fails to open (EIO, EACCES, no free handle) must not be passed
    // over for a namesake further along.
    if (!names_no_file(errno)) return nullptr;
  }
  return nullptr;
}
