// A number list's bytes are its numbers in the host's order, 4 bytes each:
// they never leave the process but as text. A message is written by the
// library's dump, but for the values on the way to a number list: those
// objects and arrays are written here member by member, in the order the
// library writes them (an object's keys sorted), so the text is the one
// dump would give had the list been an array.
#include "lsp/protocol/message_text.h"

#include <charconv>
#include <cstring>

using nlohmann::json;

namespace {

std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool holds_number_list(const json& value) {
  if (value.is_binary()) return true;
  if (value.is_object() || value.is_array())
    for (const json& member : value)
      if (holds_number_list(member)) return true;
  return false;
}

void append_numbers(std::string& out, const json::binary_t& bytes) {
  out += '[';
  for (std::size_t at = 0; at + sizeof(std::uint32_t) <= bytes.size(); at += sizeof(std::uint32_t)) {
    std::uint32_t number;
    std::memcpy(&number, bytes.data() + at, sizeof number);
    if (at > 0) out += ',';
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
  }
  out += ']';
}

void append_text(std::string& out, const json& value) {
  if (value.is_binary()) return append_numbers(out, value.get_binary());
  if (!holds_number_list(value)) {
    out += dumped(value);
    return;
  }
  const bool object = value.is_object();
  out += object ? '{' : '[';
  bool first = true;
  for (const auto& member : value.items()) {
    if (!first) out += ',';
    first = false;
    if (object) out += dumped(member.key()) + ':';
    append_text(out, member.value());
  }
  out += object ? '}' : ']';
}

}  // namespace

json number_list(const std::vector<std::uint32_t>& numbers) {
  std::vector<std::uint8_t> bytes(numbers.size() * sizeof(std::uint32_t));
  if (!numbers.empty()) std::memcpy(bytes.data(), numbers.data(), bytes.size());
  return json::binary(std::move(bytes));
}

std::vector<std::uint32_t> numbers_in(const json& value) {
  if (!value.is_binary()) return value.get<std::vector<std::uint32_t>>();
  const json::binary_t& bytes = value.get_binary();
  std::vector<std::uint32_t> numbers(bytes.size() / sizeof(std::uint32_t));
  if (!numbers.empty()) std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(std::uint32_t));
  return numbers;
}

std::string message_text(const json& message) {
  if (!holds_number_list(message)) return dumped(message);
  std::string out;
  append_text(out, message);
  return out;
}
