// A file: URI is "file:" "//" authority path, or "file:" path with no
// authority at all. The path's percent escapes (either case of hex digit)
// become bytes; a '%' that starts no escape, an escaped NUL (no host path
// holds one), a query and a fragment refuse the URI, as none of them names
// a file. On a host with drives, the slash in front of one goes
// ("/C:/x" is "C:/x"); elsewhere "/C:/x" is a path like any other.
//
// Back from a path, every byte but the unreserved ones and '/' is escaped
// with upper-case hex digits, as editors write their URIs; a drive's colon
// is escaped, and its letter lowered, when the client's URIs do so.
#include "lsp/documents/file_uris.h"

#include <optional>

#include "platform/path_spelling.h"

namespace {

constexpr std::string_view scheme = "file:";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equal_without_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t at = 0; at < a.size(); ++at)
    if (lower(a[at]) != lower(b[at])) return false;
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_unreserved(unsigned char c) {
  return is_letter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// The bytes the escapes of text stand for; nullopt for a malformed escape or an escaped NUL.
std::optional<std::string> decode(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') {
      bytes += text[at];
      continue;
    }
    if (at + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[at + 1]);
    const int low = hex_value(text[at + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return bytes;
}

uri_path refused(std::string_view uri, const std::string& reason) {
  return {"", "cannot read " + std::string(uri) + ": " + reason};
}

// "/C:/x" as a Windows path: the drive without the slash in front of it.
bool starts_with_slashed_drive(std::string_view path) {
  return path.size() >= 3 && path[0] == '/' && is_letter(path[1]) && path[2] == ':';
}

}  // namespace

uri_path path_from_uri(std::string_view uri) {
  if (!equal_without_case(uri.substr(0, scheme.size()), scheme)) return {};
  std::string_view rest = uri.substr(scheme.size());
  if (rest.find_first_of("?#") != std::string_view::npos)
    return refused(uri, "a query or a fragment names no file");
  std::string_view authority;
  if (rest.substr(0, 2) == "//") {
    const std::size_t path_begin = std::min(rest.find('/', 2), rest.size());
    authority = rest.substr(2, path_begin - 2);
    rest = rest.substr(path_begin);
  }
  if (rest.empty() || rest[0] != '/') return refused(uri, "the URI has no absolute path");
  std::optional<std::string> path = decode(rest);
  if (!path) return refused(uri, "a '%' in it starts no escape of a byte");
  const bool local = authority.empty() || equal_without_case(authority, "localhost");
  if (!local && !host_has_drives_and_shares())
    return refused(uri, "the file is on the machine " + std::string(authority) + ", not on this one");
  if (!local) {
    if (authority.find_first_of("@:") != std::string_view::npos)
      return refused(uri, "the authority " + std::string(authority) + " names no machine's share");
    return {normal_host_path("//" + std::string(authority) + *path), ""};
  }
  if (host_has_drives_and_shares() && starts_with_slashed_drive(*path)) path->erase(0, 1);
  return {normal_host_path(*path), ""};
}

std::string uri_from_path(std::string_view path, uri_spelling spelling) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string uri = spelling.localhost ? "file://localhost" : "file://";
  std::size_t at = 0;
  const bool drive = host_has_drives_and_shares() && path.size() >= 2 && is_letter(path[0]) && path[1] == ':';
  if (drive) {
    uri += '/';
    uri += spelling.lower_case_drive ? lower(path[0]) : static_cast<char>(path[0] & ~0x20);
    uri += spelling.escaped_colon ? "%3A" : ":";
    at = 2;
  } else if (host_has_drives_and_shares() && path.substr(0, 2) == "//") {
    uri = "file://";
    at = 2;  // the share's machine is the authority
  }
  for (; at < path.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(path[at]);
    if (is_unreserved(c) || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    }
  }
  return uri;
}

uri_spelling spelling_of(std::string_view uri) {
  uri_spelling spelling;
  constexpr std::string_view local_authority = "//localhost/";
  std::string_view path = uri.substr(std::min(scheme.size(), uri.size()));
  if (equal_without_case(path.substr(0, local_authority.size()), local_authority)) {
    spelling.localhost = true;
    path.remove_prefix(local_authority.size() - 1);
  } else if (path.substr(0, 2) == "//") {
    path.remove_prefix(2);
  }
  if (path.size() < 3 || path[0] != '/' || !is_letter(path[1])) return spelling;
  const std::string_view after = path.substr(2);
  const bool escaped = after.size() >= 3 && after[0] == '%' && after[1] == '3' && lower(after[2]) == 'a';
  if (!escaped && after.substr(0, 1) != ":") return spelling;
  spelling.lower_case_drive = path[1] >= 'a' && path[1] <= 'z';
  spelling.escaped_colon = escaped;
  return spelling;
}
