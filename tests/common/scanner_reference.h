// The scanning rules written out a second way, as a reference for the
// source scanner: one byte at a time over the whole text, with definitions
// kept in a plain list searched in definition order, and included files
// taken from a map of names to their bytes on disk. It gives the bytes on
// disk of the output for a source; a case its inputs are not meant to hold
// is refused with reference::refusal.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/common/text_mode.h"

namespace reference {

// A directive the generated inputs are not meant to hold (a define cut by the
// end of the file, a name or value too long, an include not found): the case
// is dropped instead of compared.
struct refusal {};

// What the text mode of the platform hands out for bytes on disk: a Ctrl-Z
// ends the file, a CR right before an LF disappears, a lone CR stays.
inline std::string read_as_text(std::string_view disk) {
  std::string text;
  for (std::size_t i = 0; i < disk.size(); ++i) {
    const char c = disk[i];
    if (c == '\x1a') break;
    if (c == '\r' && i + 1 < disk.size() && disk[i + 1] == '\n') continue;
    text += c;
  }
  return text;
}

inline bool is_identifier_byte(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The text of a zero-terminated field: up to its first NUL byte.
inline std::string up_to_nul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

class scanner {
 public:
  explicit scanner(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  // The bytes on disk of the output for a source with the given disk bytes.
  std::string run(const std::string& source_disk) {
    output_.clear();
    definitions_.clear();
    scan(read_as_text(source_disk));
    return crlf(output_);
  }

 private:
  static constexpr std::size_t token_room = 256;

  struct input {
    std::string text;
    std::size_t position = 0;
    int get() { return position < text.size() ? static_cast<unsigned char>(text[position++]) : -1; }
  };

  // The value of the first definition of name, if any.
  std::optional<std::string> lookup(const std::string& name) const {
    for (const auto& [defined, value] : definitions_) {
      if (defined == name) return value;
    }
    return std::nullopt;
  }

  // One word: delimiters skipped, then bytes up to a delimiter, which is
  // returned; the end of the file refuses the case.
  static int read_word(input& in, std::string_view delimiters, std::string& word) {
    word.clear();
    int c;
    do {
      c = in.get();
      if (c < 0) return -1;
    } while (delimiters.find(static_cast<char>(c)) != std::string_view::npos);
    for (;;) {
      word += static_cast<char>(c);
      c = in.get();
      if (c < 0 || delimiters.find(static_cast<char>(c)) != std::string_view::npos) return c;
    }
  }

  // Handles the directive with the given keyword; returns the character the
  // scan goes on from.
  int directive(input& in, const std::string& keyword, int previous) {
    if (keyword.compare(0, 6, "define") == 0) {
      std::string name, value;
      if (read_word(in, " \t", name) < 0) throw refusal{};
      const int delimiter = read_word(in, " \t\n", value);
      if (delimiter < 0 || name.size() >= 256 || value.size() >= 64) throw refusal{};
      definitions_.emplace_back(up_to_nul(name), up_to_nul(value));
      return delimiter;
    }
    if (keyword.compare(0, 7, "include") == 0) {
      std::string name;
      if (read_word(in, " \t\"\n", name) != '"') throw refusal{};
      const auto file = files_.find(name);
      if (file == files_.end()) throw refusal{};
      scan(read_as_text(file->second));
      return '\n';
    }
    return previous;
  }

  void scan(std::string text) {
    input in{std::move(text)};
    int previous = '\n';
    bool in_string = false, in_character = false, in_comment = false, at_directive = false;
    std::string token;
    bool spilled = false;  // the token outgrew its room and its head is written
    auto in_code = [&] { return !in_string && !in_character && !in_comment; };

    for (int c; (c = in.get()) >= 0;) {
      // Append c; a full token is written out first, a full keyword just stops.
      if (token.size() == token_room && !at_directive) {
        output_ += token;
        token.clear();
        spilled = true;
      }
      const bool appended = token.size() < token_room;
      if (appended) token += static_cast<char>(c);

      if (previous == '"') {
        if (!in_comment && !in_character) in_string = !in_string;
      } else if (previous == '\'') {
        if (!in_comment && !in_string) in_character = !in_character;
      } else if (previous == '\\') {
        previous = ' ';
        continue;
      }

      if (c == '$' && previous == '\n' && in_code()) at_directive = true;
      if (c == '*' && previous == '/' && !in_string && !in_character) in_comment = true;
      if (c == '/' && previous == '*') in_comment = false;

      if (c == '$' && at_directive) {
        if (appended) token.pop_back();
        continue;
      }
      previous = c;
      if (is_identifier_byte(c)) continue;

      if (at_directive) {
        at_directive = false;
        previous = directive(in, token, previous);
      } else if (spilled) {
        output_ += token;
        spilled = false;
      } else if (token.size() > 1 && in_code()) {
        const std::optional<std::string> value = lookup(token.substr(0, token.size() - 1));
        output_ += value ? *value + token.back() : token;
      } else {
        output_ += token;
      }
      token.clear();
    }
    // The last token has no delimiter; a keyword writes nothing.
    if (at_directive || token.empty()) return;
    const std::optional<std::string> value =
        !spilled && in_code() && token.size() < token_room ? lookup(token) : std::nullopt;
    output_ += value ? *value : token;
  }

  std::map<std::string, std::string> files_;  // include name -> bytes on disk
  std::vector<std::pair<std::string, std::string>> definitions_;
  std::string output_;
};

}  // namespace reference
