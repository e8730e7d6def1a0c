// The text of a message the server writes, and the one kind of value that
// is written otherwise than the JSON library would: a list of numbers that
// an answer carries by the million (the semantic tokens of a long
// document). The library holds each number of an array in 16 bytes, so
// such a list is held as a binary value of 4 bytes a number instead, and
// written as the JSON array of its numbers. No answer holds a binary value
// of any other kind, and none reaches the client as one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Returns a value that is written as the array of numbers.
nlohmann::json number_list(const std::vector<std::uint32_t>& numbers);

// Returns the numbers of a value number_list made, or of a JSON array of
// numbers (as a client's message holds them); throws json's type_error
// for any other value.
std::vector<std::uint32_t> numbers_in(const nlohmann::json& value);

// Returns message as compact JSON text, a byte that is not UTF-8 replaced
// by U+FFFD, each number list written as the array of its numbers.
std::string message_text(const nlohmann::json& message);
