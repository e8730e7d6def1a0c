// What ZPP_DIAGNOSTICS switches on beyond the DOS program's behaviour: the
// place of messages (locations), warnings for likely mistakes (warnings)
// and C line markers in the outputs (lines). With the variable unset or
// empty every output, message and status stays as it always was.
#pragma once

struct diagnostics_words {
  bool locations = false;  // messages about a place in a file start with "FILE:LINE: "
  bool warnings = false;   // "FILE:LINE: warning: ..." on standard error
  bool lines = false;      // "#line N "FILE"" wherever the output stops following one file
};

// Set once, when the run starts; all false until then.
extern diagnostics_words diagnostics;

// True when any word is on: the scanner then counts lines.
inline bool diagnostics_wanted() { return diagnostics.locations || diagnostics.warnings || diagnostics.lines; }

// Reads ZPP_DIAGNOSTICS, a comma-separated list of words; blanks and tabs
// around a word and empty words are ignored. A word it does not know is
// named on standard error and the run goes on.
void read_diagnostics_words();
