// The bytes of zpp's files as UTF-8: zpp reads and writes bytes, editors
// show UTF-8, so a byte that is not part of a well-formed sequence needs a
// form of its own on the way to the editor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Returns the length of the well-formed UTF-8 sequence at text[at] (1 to 4),
// or 1 for a byte that starts none: a stray continuation byte, an overlong
// form, a surrogate, a value past U+10FFFF or a sequence cut short.
std::uint32_t utf8_sequence_length(std::string_view text, std::size_t at);

// Returns text with each byte that is not part of a well-formed UTF-8
// sequence written as "\xHH" (two lower-case hex digits), every other byte
// as it is, so the editor shows the bytes zpp writes instead of U+FFFD.
std::string escape_non_utf8(std::string_view text);
