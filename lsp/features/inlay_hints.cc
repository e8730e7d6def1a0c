// Inlay hints show, in the lines asked for, what zpp makes of each defined
// name: after a name it replaces, "= value"; after one it leaves alone
// although a definition of it exists (in a comment, in a literal that an
// apostrophe opened, above its first $define), "not replaced", with the
// reason as tooltip; after a $define that zpp ignores, as its name is
// defined already, "ignored", with the definition in force as tooltip (so
// that each $define that references list is marked winning or not where it
// stands). Words inside directives (a $define's own name and
// value, an $include's name) get none: zpp reads them, it does not
// replace them. Each kind can be turned off in the initialization options.
#include <set>
#include <unordered_set>

#include "lsp/analysis/analysed_document.h"
#include "lsp/analysis/cursor.h"
#include "lsp/analysis/record_window.h"
#include "lsp/analysis/scan_context.h"
#include "lsp/documents/document_sync.h"
#include "lsp/documents/utf8.h"
#include "lsp/features/features.h"

using nlohmann::json;

namespace {

json hint_at(const analysed_document& analysed, std::uint32_t offset, const std::string& label,
             const std::string& tooltip, position_encoding encoding) {
  json range = range_of(analysed, {0, offset, offset}, encoding);
  return {{"position", range["start"]},
          {"label", escape_non_utf8(label)},
          {"paddingLeft", true},
          {"tooltip", escape_non_utf8(tooltip)}};
}

// Why zpp left the word at span alone.
std::string left_alone_reason(place_counter& places, const file_span& span, int first_definition) {
  const document_analysis& analysis = places.analysed.analysis;
  int region = region_around(analysis, span.begin + 1);
  if (region >= 0 && analysis.regions[static_cast<std::size_t>(region)].kind != region_kind::directive) {
    const region_record& around = analysis.regions[static_cast<std::size_t>(region)];
    return std::string("in ") + region_name(around.kind) + " opened at " + place_of(places, around.span);
  }
  if (!defined_before(analysis, analysis.definitions[static_cast<std::size_t>(first_definition)], span.begin))
    return "defined only further down, at " +
           place_of(places, analysis.definitions[static_cast<std::size_t>(first_definition)].directive);
  return "zpp leaves it as it is here";
}

}  // namespace

inlay_hint_settings inlay_hint_settings_from(const json& options) {
  inlay_hint_settings settings;
  if (!options.is_object() || !options.contains("inlayHints") || !options["inlayHints"].is_object()) return settings;
  const json& hints = options["inlayHints"];
  if (hints.contains("values") && hints["values"].is_boolean()) settings.values = hints["values"].get<bool>();
  if (hints.contains("leftAlone") && hints["leftAlone"].is_boolean())
    settings.left_alone = hints["leftAlone"].get<bool>();
  if (hints.contains("ignored") && hints["ignored"].is_boolean()) settings.ignored = hints["ignored"].get<bool>();
  return settings;
}

json answer_inlay_hints(server_state& state, const analysed_document& analysed, const json& params) {
  const document_analysis& analysis = analysed.analysis;
  const std::string& text = analysis.files[0].text;
  const json& range = params.at("range");
  auto offset_at = [&](const json& position) {
    return offset_of(text, analysed.lines[0], position_from(position), state.encoding);
  };
  const std::uint32_t begin = offset_at(range.at("start")), end = offset_at(range.at("end"));
  json hints = json::array();
  place_counter places{analysed};
  // The records of the lines asked for: between the checkpoints around them.
  const record_window window = records_around(analysis, begin, end);
  std::set<std::uint32_t> replaced_at;  // where each replaced name of those lines starts
  for (std::uint32_t i = window.from.replacements; i < window.to.replacements; ++i) {
    const replacement_record& replacement = analysis.replacements[i];
    if (replacement.name_span.file != 0 || replacement.definition < 0 ||
        static_cast<std::size_t>(replacement.definition) >= analysis.definitions.size())
      continue;
    replaced_at.insert(replacement.name_span.begin);
    if (!state.inlay_hints.values || replacement.name_span.end < begin || replacement.name_span.begin >= end) continue;
    const definition_record& definition = analysis.definitions[static_cast<std::size_t>(replacement.definition)];
    hints.push_back(hint_at(analysed, replacement.name_span.end, "= " + definition.value,
                            "defined at " + place_of(places, definition.directive), state.encoding));
  }
  for (std::size_t i = window.from.definitions; state.inlay_hints.ignored && i < window.to.definitions; ++i) {
    const definition_record& definition = analysis.definitions[i];
    const auto winner = static_cast<std::size_t>(definition.winner);
    if (definition.directive.file != 0 || definition.winner < 0 || winner == i || winner >= analysis.definitions.size() ||
        definition.value_span.end < begin || definition.directive.begin >= end)
      continue;
    const definition_record& won = analysis.definitions[winner];
    hints.push_back(hint_at(analysed, definition.value_span.end, "ignored",
                            definition.name + " is already defined as " + won.value + " at " +
                                place_of(places, won.directive) + ": zpp keeps the first definition",
                            state.encoding));
  }
  auto in_order = [&] {
    std::stable_sort(hints.begin(), hints.end(), [](const json& a, const json& b) {
      return std::make_pair(a["position"]["line"].get<int>(), a["position"]["character"].get<int>()) <
             std::make_pair(b["position"]["line"].get<int>(), b["position"]["character"].get<int>());
    });
    return hints;
  };
  if (!state.inlay_hints.left_alone) return in_order();
  std::unordered_map<std::string, int> first_by_name;
  for (std::size_t i = 0; i < analysis.definitions.size(); ++i)
    first_by_name.try_emplace(analysis.definitions[i].name, static_cast<int>(i));
  std::uint32_t at = begin;
  while (at > 0 && is_identifier_byte(text[at - 1])) --at;  // a word the range starts in
  std::vector<json> left_alone;
  while (at < end && at < text.size()) {
    if (!is_identifier_byte(text[at])) {
      ++at;
      continue;
    }
    std::uint32_t word_end = at;
    while (word_end < text.size() && is_identifier_byte(text[word_end])) ++word_end;
    auto first = first_by_name.find(text.substr(at, word_end - at));
    if (first != first_by_name.end() && !replaced_at.count(at)) {
      int region = region_around(analysis, at + 1);
      if (region < 0 || analysis.regions[static_cast<std::size_t>(region)].kind != region_kind::directive)
        hints.push_back(hint_at(analysed, word_end, "not replaced",
                                left_alone_reason(places, {0, at, word_end}, first->second), state.encoding));
    }
    at = word_end;
  }
  return in_order();
}
