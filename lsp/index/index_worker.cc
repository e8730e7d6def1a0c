// Both directions are a stream of numbers and strings: a number is written
// seven bits to a byte, low bits first, the high bit set on every byte but
// the last (300 is AC 02); a string is its length and its bytes. The
// request is one message led by its length: the folders, the run
// settings, the held texts (or 0: the same as before), the sources and the strings of the index's
// tables the worker was not sent yet (from which number on, and the list),
// each list led by its count. A worker serves one batch after another.
//
// Each answer is one message led by its length, so that the server can
// take whole answers from a pipe that delivers any number of bytes at a
// time. A worker numbers files and names as the index did when the batch
// was sent, the others in the order it first meets them after those, and a
// message carries the ones it met for the first time before the records
// that use them, so the server looks up only strings that were new to it:
//
//   path, new paths, new names, 1 (scanned) or 0 (not readable),
//   files read, definitions (name, value, file, begin, length, wins),
//   replaced places (name, file, begin, length), the output's hash
#include "lsp/index/index_worker.h"

#include <stdexcept>
#include <unordered_map>

#include "platform/path_spelling.h"

namespace {

void put_number(std::string& out, std::uint64_t number) {
  while (number >= 0x80) {
    out += static_cast<char>((number & 0x7f) | 0x80);
    number >>= 7;
  }
  out += static_cast<char>(number);
}

void put_string(std::string& out, std::string_view text) {
  put_number(out, text.size());
  out.append(text);
}

// Reads numbers and strings from the front of bytes; ok turns false, and
// stays so, once a read runs past the end.
struct byte_reader {
  std::string_view bytes;
  bool ok = true;

  std::uint64_t number() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (bytes.empty()) break;
      auto byte = static_cast<unsigned char>(bytes.front());
      bytes.remove_prefix(1);
      value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if (!(byte & 0x80)) return value;
    }
    ok = false;
    return 0;
  }
  std::uint32_t small_number() {
    std::uint64_t value = number();
    if (value > UINT32_MAX) ok = false;
    return static_cast<std::uint32_t>(value);
  }
  std::string string() {
    std::uint64_t length = number();
    if (!ok || length > bytes.size()) {
      ok = false;
      return {};
    }
    std::string text(bytes.substr(0, length));
    bytes.remove_prefix(length);
    return text;
  }
};

void put_strings(std::string& out, const std::vector<std::string>& strings) {
  put_number(out, strings.size());
  for (const std::string& text : strings) put_string(out, text);
}

std::vector<std::string> read_strings(byte_reader& in) {
  std::vector<std::string> strings(in.number());
  if (strings.size() > in.bytes.size()) {
    in.ok = false;
    return {};
  }
  for (std::string& text : strings) text = in.string();
  return strings;
}

// One source's records in the worker's numbers, and the table entries that
// are new since the last message.
std::string answer_message(const workspace_index& local, std::size_t& paths_sent, std::size_t& names_sent,
                           const std::string& path, const std::optional<indexed_source>& source) {
  std::string body;
  put_string(body, path);
  put_number(body, local.paths.size() - paths_sent);
  for (; paths_sent < local.paths.size(); ++paths_sent) put_string(body, local.paths[paths_sent]);
  put_number(body, local.names.size() - names_sent);
  for (; names_sent < local.names.size(); ++names_sent) put_string(body, local.names[names_sent]);
  body += static_cast<char>(source ? 1 : 0);
  if (source) {
    put_number(body, source->files_read.size());
    for (std::uint32_t file : source->files_read) put_number(body, file);
    put_number(body, source->definitions.size());
    for (const indexed_definition& definition : source->definitions) {
      put_number(body, definition.name);
      put_number(body, definition.value);
      put_number(body, definition.name_span.file);
      put_number(body, definition.name_span.begin);
      put_number(body, definition.name_span.end - definition.name_span.begin);
      body += static_cast<char>(definition.wins ? 1 : 0);
    }
    put_number(body, source->replacements.size());
    for (const indexed_replacement& replacement : source->replacements) {
      put_number(body, replacement.name);
      put_number(body, replacement.span.file);
      put_number(body, replacement.span.begin);
      put_number(body, replacement.span.end - replacement.span.begin);
    }
    for (int shift = 0; shift < 64; shift += 8) body += static_cast<char>(source->output_hash >> shift);
  }
  std::string message;
  put_number(message, body.size());
  return message + body;
}

// Reads one message's body into an answer, mapping the worker's numbers.
worker_answer read_answer(workspace_index& index, worker_answers& answers, byte_reader in) {
  worker_answer answer;
  answer.path = in.string();
  for (const std::string& path : read_strings(in)) answers.path_numbers.push_back(number_of_path(index, path));
  for (const std::string& name : read_strings(in)) answers.name_numbers.push_back(number_of_name(index, name));
  if (in.bytes.empty()) throw std::runtime_error("an index worker's answer ends early");
  bool scanned = in.bytes.front() == 1;
  in.bytes.remove_prefix(1);
  auto path_of = [&](std::uint32_t number) -> std::uint32_t {
    if (number < answers.known_paths) return number;
    if (number - answers.known_paths >= answers.path_numbers.size()) in.ok = false;
    return in.ok ? answers.path_numbers[number - answers.known_paths] : 0;
  };
  auto name_of = [&](std::uint32_t number) -> std::uint32_t {
    if (number < answers.known_names) return number;
    if (number - answers.known_names >= answers.name_numbers.size()) in.ok = false;
    return in.ok ? answers.name_numbers[number - answers.known_names] : 0;
  };
  auto span_of = [&]() {
    index_span span;
    span.file = path_of(in.small_number());
    span.begin = in.small_number();
    span.end = span.begin + in.small_number();
    return span;
  };
  if (scanned) {
    indexed_source& source = answer.source.emplace();
    source.files_read.resize(in.number());
    if (source.files_read.size() > in.bytes.size()) in.ok = false;
    for (std::size_t at = 0; in.ok && at < source.files_read.size(); ++at)
      source.files_read[at] = path_of(in.small_number());
    source.definitions.resize(in.ok ? in.number() : 0);
    if (source.definitions.size() > in.bytes.size()) in.ok = false;
    for (std::size_t at = 0; in.ok && at < source.definitions.size(); ++at) {
      indexed_definition& definition = source.definitions[at];
      definition.name = name_of(in.small_number());
      definition.value = name_of(in.small_number());
      definition.name_span = span_of();
      definition.wins = in.bytes.empty() ? (in.ok = false) : in.bytes.front() == 1;
      if (in.ok) in.bytes.remove_prefix(1);
    }
    source.replacements.resize(in.ok ? in.number() : 0);
    if (source.replacements.size() > in.bytes.size()) in.ok = false;
    for (std::size_t at = 0; in.ok && at < source.replacements.size(); ++at) {
      indexed_replacement& replacement = source.replacements[at];
      replacement.name = name_of(in.small_number());
      replacement.span = span_of();
    }
    if (in.bytes.size() != 8) in.ok = false;
    for (int shift = 0; in.ok && shift < 64; shift += 8) {
      source.output_hash |= static_cast<std::uint64_t>(static_cast<unsigned char>(in.bytes.front())) << shift;
      in.bytes.remove_prefix(1);
    }
  }
  if (!in.ok || !in.bytes.empty()) throw std::runtime_error("an index worker's answer cannot be read");
  return answer;
}

}  // namespace

void add_known_strings(known_strings& known, const workspace_index& index) {
  for (; known.path_count < index.paths.size(); ++known.path_count) put_string(known.paths, index.paths[known.path_count]);
  for (; known.name_count < index.names.size(); ++known.name_count) put_string(known.names, index.names[known.name_count]);
}

namespace {

// The most bytes a number takes (ten for 64 bits), allowed for each.
constexpr std::size_t number_room = 10;

std::size_t room_of_strings(const std::vector<std::string>& strings) {
  std::size_t room = number_room;
  for (const std::string& text : strings) room += number_room + text.size();
  return room;
}

// Room for the whole batch with its length in front, so that the held
// texts (the editor's, megabytes of them) are copied in once: a string
// grown as it goes, then copied behind its length, held them up to four
// times over.
std::size_t room_of_batch(const worker_batch_request& request, const known_strings* known,
                          const known_strings_sent& sent) {
  std::size_t room = 16 * number_room + room_of_strings(request.folders) + room_of_strings(request.sources) +
                     room_of_strings(request.settings.include_dirs);
  if (request.settings.directory) room += request.settings.directory->size();
  for (const auto& [path, text] : request.held_texts) room += 2 * number_room + path.size() + text.size();
  if (known) room += known->paths.size() - sent.path_bytes + known->names.size() - sent.name_bytes;
  return room;
}

}  // namespace

std::string encode_worker_batch(const worker_batch_request& request, const known_strings* known,
                                known_strings_sent* sent) {
  known_strings_sent none;
  if (!known || !sent) sent = &none;
  std::string out;
  out.reserve(room_of_batch(request, known, *sent));
  put_strings(out, request.folders);
  out += static_cast<char>(request.settings.directory ? 1 : 0);
  if (request.settings.directory) put_string(out, *request.settings.directory);
  put_strings(out, request.settings.include_dirs);
  out += static_cast<char>(request.held_texts_given ? 1 : 0);
  put_number(out, request.held_texts_given ? request.held_texts.size() : 0);
  // Written from where the request holds them: a conditional between them
  // and an empty list would copy them (the editor's texts, megabytes).
  if (request.held_texts_given) {
    for (const auto& [path, text] : request.held_texts) {
      put_string(out, path);
      put_string(out, text);
    }
  }
  put_strings(out, request.sources);
  put_number(out, sent->paths);
  put_number(out, known ? known->path_count - sent->paths : 0);
  if (known) out.append(known->paths, sent->path_bytes);
  put_number(out, sent->names);
  put_number(out, known ? known->name_count - sent->names : 0);
  if (known) out.append(known->names, sent->name_bytes);
  if (known) *sent = {known->path_count, known->paths.size(), known->name_count, known->names.size()};
  std::string length;
  put_number(length, out.size());
  out.insert(0, length);
  return out;
}

bool take_worker_batch(std::string& unread, worker_batch_request& request) {
  byte_reader frame{unread};
  std::uint64_t length = frame.number();
  if (!frame.ok || length > frame.bytes.size()) return false;
  byte_reader in{frame.bytes.substr(0, length)};
  std::size_t taken = unread.size() - frame.bytes.size() + length;
  request = worker_batch_request{};
  request.folders = read_strings(in);
  bool has_directory = !in.bytes.empty() && in.bytes.front() == 1;
  if (!in.bytes.empty()) in.bytes.remove_prefix(1);
  if (has_directory) request.settings.directory = in.string();
  request.settings.include_dirs = read_strings(in);
  request.held_texts_given = !in.bytes.empty() && in.bytes.front() == 1;
  if (!in.bytes.empty()) in.bytes.remove_prefix(1);
  std::uint64_t held = in.number();
  for (std::uint64_t at = 0; in.ok && at < held; ++at) {
    std::string path = in.string();
    std::string text = in.string();
    request.held_texts.emplace_back(std::move(path), std::move(text));
  }
  request.sources = read_strings(in);
  request.known_paths_from = in.number();
  request.known_paths = read_strings(in);
  request.known_names_from = in.number();
  request.known_names = read_strings(in);
  if (!in.ok || !in.bytes.empty()) throw std::runtime_error("an index worker's request cannot be read");
  unread.erase(0, taken);
  return true;
}

void run_index_worker(worker_tables& tables, const worker_batch_request& request,
                      const std::function<void(const std::string&)>& write) {
  workspace_index& local = tables.local;
  if (request.known_paths_from != tables.known_paths || request.known_names_from != tables.known_names)
    throw std::runtime_error("an index worker's request does not follow the last");
  // The strings it met beyond the index's are dropped: the index's own
  // numbers for those it learnt since come with the request.
  for (std::size_t at = tables.known_paths; at < local.paths.size(); ++at) local.path_numbers.erase(local.paths[at]);
  local.paths.resize(tables.known_paths);
  for (std::size_t at = tables.known_names; at < local.names.size(); ++at) local.name_numbers.erase(local.names[at]);
  local.names.resize(tables.known_names);
  for (const std::string& path : request.known_paths) number_of_path(local, path);
  for (const std::string& name : request.known_names) number_of_name(local, name);
  tables.known_paths = local.paths.size();
  tables.known_names = local.names.size();
  if (tables.known_paths != request.known_paths_from + request.known_paths.size() ||
      tables.known_names != request.known_names_from + request.known_names.size())
    throw std::runtime_error("an index worker was sent a string twice");

  local.folders.clear();
  for (const std::string& folder : request.folders) local.folders.push_back(normal_host_path(folder));
  if (request.held_texts_given) {
    tables.held.clear();
    for (const auto& [path, text] : request.held_texts) tables.held[normal_host_path(path)] = text;
  }
  const auto& held = tables.held;
  editor_texts texts = [&held](const std::string& path) -> std::optional<std::string> {
    auto found = held.find(normal_host_path(path));
    if (found == held.end()) return std::nullopt;
    return found->second;
  };
  std::size_t paths_sent = local.paths.size();
  std::size_t names_sent = local.names.size();
  for (const std::string& path : request.sources) {
    std::optional<indexed_source> source;
    if (auto analysis = analyse_source(local, path, request.settings, texts))
      source = record_analysis(local, "", *analysis);
    write(answer_message(local, paths_sent, names_sent, path, source));
  }
}

namespace {

constexpr std::uint64_t largest_answer_room = 256ull << 20;

}  // namespace

std::vector<worker_answer> read_worker_answers(workspace_index& index, worker_answers& answers, std::string_view bytes) {
  answers.unread.append(bytes);
  std::vector<worker_answer> read;
  std::string_view rest = answers.unread;
  for (;;) {
    byte_reader in{rest};
    std::uint64_t length = in.number();
    if (!in.ok || length > in.bytes.size()) break;
    read.push_back(read_answer(index, answers, byte_reader{in.bytes.substr(0, length)}));
    rest = in.bytes.substr(length);
  }
  answers.unread.erase(0, answers.unread.size() - rest.size());
  // A message come in part gets room for the whole of it at once, instead
  // of the doublings of a string appended to a read at a time (a long
  // source's answer is megabytes); a length past any answer is left to
  // grow as the bytes come.
  byte_reader next{answers.unread};
  const std::uint64_t length = next.number();
  if (next.ok && length <= largest_answer_room)
    answers.unread.reserve(answers.unread.size() - next.bytes.size() + static_cast<std::size_t>(length));
  return read;
}
