/*
 * Writes an analysis out in a fixed order: the flags, then the files and each kind of record in
 * the order its vector holds them, and the output last. The two operators print the spans and
 * counts nested in the records, so those look the same on every line. Two analyses can then be
 * compared as plain strings.
 */
#include "tests/lsp/analysis_listing.h"

#include <functional>
#include <ostream>
#include <sstream>

namespace {

std::ostream& operator<<(std::ostream& out, const file_span& span) {
  return out << span.file << ':' << span.begin << '-' << span.end;
}

// The order is definitions, includes, replacements, regions, messages: 2/1/0/0/3 is two
// definitions, one include and three messages.
std::ostream& operator<<(std::ostream& out, const record_counts& counts) {
  return out << counts.definitions << '/' << counts.includes << '/' << counts.replacements << '/' << counts.regions
             << '/' << counts.messages;
}

}  // namespace

std::string analysis_listing(const document_analysis& analysis) {
  std::ostringstream out;
  out << "flags " << analysis.ended_early << analysis.stopped << analysis.refused << '\n';
  // The text is listed by size and hash only, enough to show a change. std::hash need not give the
  // same value in another run, so compare listings made by one process.
  for (const scanned_file& file : analysis.files) out << "file " << file.name << ' ' << file.path << ' ' << file.text.size() << ' ' << std::hash<std::string>{}(file.text) << '\n';
  for (const definition_record& d : analysis.definitions) {
    out << "define " << d.name << '=' << d.value << ' ' << d.directive << ' ' << d.name_span << ' ' << d.value_span << ' '
        << d.winner << " @" << d.output_at << '\n';
  }
  for (const include_record& i : analysis.includes) {
    out << "include " << i.written_name << ' ' << i.directive << ' ' << i.name_span << ' ' << i.opened_file << ' '
        << i.includer << " @" << i.output_at << ' ' << i.scan_begin << ' ' << i.scan_end << '\n';
  }
  for (const replacement_record& r : analysis.replacements) {
    out << "replace " << r.name_span << ' ' << r.definition << " @" << r.output_at << '\n';
  }
  for (const region_record& r : analysis.regions) {
    out << "region " << static_cast<int>(r.kind) << ' ' << r.span << " @" << r.output_at << '\n';
  }
  for (const message_record& m : analysis.messages) {
    // kind and warning stand without a space between them: kind 2 with warning set reads 21.
    out << "message " << m.text << ' ' << static_cast<int>(m.kind) << m.warning << ' ' << m.place << ' ' << m.subject
        << ' ' << m.cause << ' ' << m.include << " line " << m.line << '\n';
  }
  out << "output " << analysis.output << '\n';
  return out.str();
}

