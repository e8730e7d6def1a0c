// Completion offers what zpp would act on at the cursor. In code, the names
// in force there (each name's winning definition, read before the cursor),
// with the value as detail and the defining place as documentation; in a
// comment, a literal or a directive's own words nothing, as zpp replaces
// nothing there. After a '$' in the first column that starts a directive,
// its keywords. In the name of an $include, the files and folders zpp would
// find for what is typed so far: from the directory the run starts in
// (zpp's ".", not the document's folder) and then each -I directory, each
// name once, from the first directory that has it, as zpp opens the first.
//
// The list is complete: the editor filters it by what is typed.
#include <algorithm>
#include <set>
#include <string_view>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/analysis/record_window.h"
#include "lsp/analysis/scan_context.h"
#include "lsp/documents/document_sync.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"
#include "platform/directory_listing.h"
#include "platform/host_path.h"

using nlohmann::json;

namespace {

constexpr int kind_file = 17;
constexpr int kind_folder = 19;
constexpr int kind_keyword = 14;
constexpr int kind_constant = 21;

bool has_directive_at(const document_analysis& analysis, std::uint32_t line_start) {
  const record_window window = records_around(analysis, line_start, line_start + 1);
  for (std::uint32_t i = window.from.regions; i < window.to.regions; ++i) {
    const region_record& region = analysis.regions[i];
    if (region.kind == region_kind::directive && region.span.file == 0 && region.span.begin == line_start) return true;
  }
  return false;
}

// The bytes of the document's line before the cursor.
std::string_view typed_on_line(const std::string& text, std::uint32_t line_start, std::uint32_t offset) {
  return std::string_view(text).substr(line_start, offset - line_start);
}

// The length of the "$...$keyword" that starts typed, 0 when typed does not start with '$'.
std::size_t directive_head(std::string_view typed) {
  std::size_t at = 0;
  while (at < typed.size() && typed[at] == '$') ++at;
  if (at == 0) return 0;
  while (at < typed.size() && is_identifier_byte(typed[at])) ++at;
  return at;
}

json edit_from(const analysed_document& analysed, std::uint32_t begin, std::uint32_t end, const std::string& text,
               position_encoding encoding) {
  return {{"range", range_of(analysed, {0, begin, end}, encoding)}, {"newText", text}};
}

json keyword_items(const analysed_document& analysed, std::uint32_t word_begin, std::uint32_t offset,
                   position_encoding encoding) {
  json items = json::array();
  for (const char* keyword : {"define", "include"})
    items.push_back({{"label", keyword},
                     {"kind", kind_keyword},
                     {"textEdit", edit_from(analysed, word_begin, offset, keyword, encoding)}});
  return items;
}

json name_items(const analysed_document& analysed, std::uint32_t offset) {
  const document_analysis& analysis = analysed.analysis;
  json items = json::array();
  place_counter places{analysed};
  for (int index : definitions_in_force(analysis, offset)) {
    const definition_record& definition = analysis.definitions[static_cast<std::size_t>(index)];
    // A name with other bytes is never one token of the text, so zpp never replaces it.
    if (definition.name.empty() || !std::all_of(definition.name.begin(), definition.name.end(), is_identifier_byte))
      continue;
    items.push_back({{"label", definition.name},
                     {"kind", kind_constant},
                     {"detail", escape_non_utf8(definition.value)},
                     {"documentation", escape_non_utf8("defined at " + place_of(places, definition.directive))}});
  }
  return items;
}

// Lists a directory named as zpp names the files it opens: a program path,
// a relative one taken from the run's directory (the platform's path base,
// as the analysis sets it for a scan). Nothing when it cannot be listed.
std::vector<directory_entry> list_from_run_directory(const run_setup& setup, const std::string& program_path) {
  std::vector<directory_entry> entries;
  set_relative_path_base(setup.directory.c_str());
  dos_list_directory(program_path.c_str(), entries);
  set_relative_path_base(nullptr);
  return entries;
}

// The files and folders in each directory zpp searches for an include name
// that starts with typed; the part of typed after its last '/' is what the
// items replace.
json include_items(const analysed_document& analysed, const run_setup& setup, std::string_view typed,
                   std::uint32_t typed_begin, std::uint32_t offset, position_encoding encoding) {
  const std::size_t slash = typed.rfind('/');
  const std::string folder_part(slash == std::string_view::npos ? "" : typed.substr(0, slash + 1));
  const std::uint32_t replace_from = typed_begin + static_cast<std::uint32_t>(folder_part.size());
  // Each directory zpp tries, with the folder typed, as "dir/name" is opened;
  // an absolute name is opened unchanged.
  std::vector<std::string> searched;
  if (is_absolute_path(folder_part.c_str())) {
    searched.push_back(folder_part);
  } else {
    searched.push_back("./" + folder_part);
    for (const std::string& dir : setup.include_dirs) searched.push_back(dir + "/" + folder_part);
  }
  json items = json::array();
  std::set<std::string> listed;
  for (const std::string& folder : searched) {
    for (const directory_entry& entry : list_from_run_directory(setup, folder)) {
      std::string name = entry.name + (entry.directory ? "/" : "");
      // A name that is not UTF-8 cannot be written by the editor as zpp would read it.
      if (escape_non_utf8(name) != name) continue;
      if (!listed.insert(name).second) continue;
      items.push_back({{"label", name},
                       {"kind", entry.directory ? kind_folder : kind_file},
                       {"detail", folder + name},
                       {"textEdit", edit_from(analysed, replace_from, offset, name, encoding)}});
    }
  }
  return items;
}

}  // namespace

json answer_completion(server_state& state, const analysed_document& analysed, const json& params) {
  const document_analysis& analysis = analysed.analysis;
  const std::string& text = analysis.files[0].text;
  const text_position cursor = position_from(params.at("position"));
  const std::uint32_t offset = offset_of(text, analysed.lines[0], cursor, state.encoding);
  const std::uint32_t line_start = offset_of(text, analysed.lines[0], {cursor.line, 0}, state.encoding);
  const std::string_view typed = typed_on_line(text, line_start, offset);
  const std::size_t head = directive_head(typed);
  if (head > 0 && has_directive_at(analysis, line_start)) {
    const std::size_t keyword_begin = std::min(typed.find_first_not_of('$'), typed.size());
    if (head == typed.size()) return keyword_items(analysed, line_start + keyword_begin, offset, state.encoding);
    std::string_view keyword = typed.substr(keyword_begin, head - keyword_begin);
    std::size_t quote = typed.find_first_not_of(" \t", head);
    if (keyword.starts_with("include") && quote != std::string_view::npos && typed[quote] == '"' &&
        typed.find('"', quote + 1) == std::string_view::npos) {
      open_document* document = find_document(state, params);
      if (!document) return json::array();
      run_setup setup = find_run_setup(document->path, state.workspace_folder, state.settings);
      return include_items(analysed, setup, typed.substr(quote + 1), line_start + static_cast<std::uint32_t>(quote + 1),
                           offset, state.encoding);
    }
  }
  if (region_around(analysis, offset) >= 0) return json::array();
  return name_items(analysed, offset);
}
