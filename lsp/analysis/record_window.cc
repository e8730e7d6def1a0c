/*
 * Two binary searches over the checkpoints, which must stand in rising order of at, turn a byte
 * range into index ranges, since a checkpoint's counts are indexes into the record lists.
 */
#include "lsp/analysis/record_window.h"

#include <algorithm>

record_window records_around(const document_analysis& analysis, std::uint32_t begin, std::uint32_t end) {
  record_window window;
  // Stays when no checkpoint lies at or after end, as after analysis_in_context, which clears them
  // all.
  window.to = {static_cast<std::uint32_t>(analysis.definitions.size()), static_cast<std::uint32_t>(analysis.includes.size()),
               static_cast<std::uint32_t>(analysis.replacements.size()), static_cast<std::uint32_t>(analysis.regions.size()),
               static_cast<std::uint32_t>(analysis.messages.size())};
  const auto& points = analysis.checkpoints;
  const auto after_begin = std::upper_bound(points.begin(), points.end(), begin,
                                            [](std::uint32_t at, const scan_checkpoint& point) { return at < point.at; });
  // With checkpoints at 100 and 200, begin 100 finds 200 and steps back to 100.
  if (after_begin != points.begin()) window.from = std::prev(after_begin)->counts;
  const auto at_end = std::lower_bound(points.begin(), points.end(), end,
                                       [](const scan_checkpoint& point, std::uint32_t at) { return point.at < at; });
  // With those same checkpoints, end 100 takes 100 itself and end 101 takes 200.
  if (at_end != points.end()) window.to = at_end->counts;
  return window;
}
