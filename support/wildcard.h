// Wildcard matching of byte strings: '*', '?', [classes] with ranges, and
// trailing blanks in the subject that the pattern does not cover.
#pragma once

// 1 when subject matches pattern, else 0.
int pattern_match(const char* subject, const char* pattern);
// The tail test for '*': 1 when some position of subject matches rest, else 0.
int pattern_star(const char* subject, const char* rest);
