// The source's analysis is kept whole, with its file indexes moved: the
// header's file becomes 0 for the records of its first scan, the source
// takes the header's old index, and the records of any later scan of the
// header name a copy of its file at the end of files, so that only the
// first scan is the document's. An include read in the header (directly)
// then has no includer, as an include of a document has none, and a
// message of the header itself names no include. The records of the first
// scan are those its $include counted (include_record::scan_begin and
// scan_end).
#include "lsp/analysis/header_context.h"

#include <algorithm>

namespace {

struct file_moves {
  int header = 0;  // the header's index in the source's analysis
  int copy = 0;    // the index of the header's file for its later scans

  int inside(int file) const { return file == header ? 0 : file == 0 ? header : file; }
  int outside(int file) const { return file == header ? copy : file == 0 ? header : file; }
};

void move(file_span& span, int (file_moves::*by)(int) const, const file_moves& moves) {
  if (span.file >= 0) span.file = (moves.*by)(span.file);
}

bool within(std::uint32_t index, std::uint32_t begin, std::uint32_t end) { return begin <= index && index < end; }

}  // namespace

std::optional<document_analysis> analysis_in_context(const document_analysis& source, const std::string& header_path) {
  const auto first = std::find_if(source.includes.begin(), source.includes.end(), [&](const include_record& include) {
    return include.opened_file > 0 && static_cast<std::size_t>(include.opened_file) < source.files.size() &&
           source.files[static_cast<std::size_t>(include.opened_file)].path == header_path;
  });
  if (first == source.includes.end()) return std::nullopt;
  const int reader = static_cast<int>(first - source.includes.begin());
  const record_counts begin = first->scan_begin, end = first->scan_end;
  const file_moves moves{first->opened_file, static_cast<int>(source.files.size())};

  document_analysis header = source;
  // The source's checkpoints are places of the source, not of the header.
  header.checkpoints.clear();
  header.scanned_from = header.scanned_to = 0;
  header.files.push_back(source.files[static_cast<std::size_t>(moves.header)]);
  std::swap(header.files[0], header.files[static_cast<std::size_t>(moves.header)]);
  auto by = [](bool in) { return in ? &file_moves::inside : &file_moves::outside; };

  for (std::uint32_t i = 0; i < header.definitions.size(); ++i) {
    definition_record& definition = header.definitions[i];
    const auto way = by(within(i, begin.definitions, end.definitions));
    move(definition.directive, way, moves);
    move(definition.name_span, way, moves);
    move(definition.value_span, way, moves);
  }
  for (std::uint32_t i = 0; i < header.includes.size(); ++i) {
    include_record& include = header.includes[i];
    const bool in = within(i, begin.includes, end.includes);
    move(include.directive, by(in), moves);
    move(include.name_span, by(in), moves);
    if (include.opened_file >= 0) include.opened_file = (moves.*by(in))(include.opened_file);
    if (in && include.includer == reader) include.includer = -1;
  }
  for (std::uint32_t i = 0; i < header.replacements.size(); ++i)
    move(header.replacements[i].name_span, by(within(i, begin.replacements, end.replacements)), moves);
  for (std::uint32_t i = 0; i < header.regions.size(); ++i)
    move(header.regions[i].span, by(within(i, begin.regions, end.regions)), moves);

  header.messages.clear();
  const std::uint32_t messages_end = std::min<std::uint32_t>(end.messages, static_cast<std::uint32_t>(source.messages.size()));
  for (std::uint32_t i = begin.messages; i < messages_end; ++i) {
    message_record message = source.messages[i];
    move(message.place, &file_moves::inside, moves);
    move(message.subject, &file_moves::inside, moves);
    move(message.cause, &file_moves::inside, moves);
    if (message.include == reader) message.include = -1;
    header.messages.push_back(std::move(message));
  }
  return header;
}
