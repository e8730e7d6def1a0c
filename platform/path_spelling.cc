// A path is read as a root and components. The root is what no ".." can
// leave: "/" on POSIX; on Windows "/" (the current drive's), "C:/" (a
// drive's), "C:" (the drive's current directory, so a relative root) or
// "//server/share". The components after it are pushed in turn: "." and
// empty ones are skipped, ".." takes the last pushed component away, or is
// kept when there is none and the root is not absolute ("../x"), or goes
// away at an absolute root. Two normal paths with the same root and the same
// components are the same string, so every comparison is a string's.
#include "platform/path_spelling.h"

#include <vector>

namespace {

#ifdef _WIN32
constexpr bool windows_rules = true;
#else
constexpr bool windows_rules = false;
#endif

bool is_separator(char c) { return c == '/' || (windows_rules && c == '\\'); }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct split_path {
  std::string root;  // "" for a relative path
  bool absolute = false;
  std::vector<std::string_view> components;
};

// The end of a share's root: after "//server/share", or after "//server"
// when no share follows.
std::size_t share_root_end(std::string_view path) {
  std::size_t at = 2;
  for (int part = 0; part < 2; ++part) {
    while (at < path.size() && !is_separator(path[at])) ++at;
    if (part == 0 && at < path.size()) ++at;
  }
  return at;
}

split_path split(std::string_view path) {
  split_path split;
  std::size_t at = 0;
  if (windows_rules && path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
      !is_separator(path[2])) {
    at = share_root_end(path);
    split.root.assign(2, '/');
    for (char c : path.substr(2, at - 2)) split.root += is_separator(c) ? '/' : c;
    split.absolute = true;
  } else if (windows_rules && path.size() >= 2 && is_letter(path[0]) && path[1] == ':') {
    split.root = {static_cast<char>(path[0] & ~0x20), ':'};
    at = 2;
    if (at < path.size() && is_separator(path[at])) {
      split.root += '/';
      split.absolute = true;
    }
  } else if (!path.empty() && is_separator(path[0])) {
    split.root.assign(1, '/');  // not = "/", which GCC 12 takes for an overlapping copy (-Wrestrict)
    split.absolute = true;
  }
  while (at < path.size()) {
    while (at < path.size() && is_separator(path[at])) ++at;
    const std::size_t begin = at;
    while (at < path.size() && !is_separator(path[at])) ++at;
    const std::string_view component = path.substr(begin, at - begin);
    if (component.empty() || component == ".") continue;
    if (component == ".." && !split.components.empty() && split.components.back() != "..") {
      split.components.pop_back();
    } else if (component != ".." || !split.absolute) {
      split.components.push_back(component);
    }
  }
  return split;
}

std::string join(const std::string& root, const std::vector<std::string_view>& components, std::size_t count) {
  std::string path = root;
  // A root that ends in '/' or ':' ("/", "C:/", "C:") takes the first component as it is.
  const bool root_joins = root.empty() || root.back() == '/' || root.back() == ':';
  for (std::size_t at = 0; at < count; ++at) {
    if (at > 0 || !root_joins) path += '/';
    path += components[at];
  }
  return path.empty() ? "." : path;
}

}  // namespace

bool host_has_drives_and_shares() { return windows_rules; }

std::string normal_host_path(std::string_view path) {
  const split_path parts = split(path);
  return join(parts.root, parts.components, parts.components.size());
}

std::string parent_host_path(std::string_view normal_path) {
  const split_path parts = split(normal_path);
  if (parts.components.empty()) return join(parts.root, parts.components, 0);
  if (parts.components.back() == "..") return join(parts.root, parts.components, parts.components.size()) + "/..";
  return join(parts.root, parts.components, parts.components.size() - 1);
}

std::string relative_host_path(std::string_view normal_path, std::string_view normal_base) {
  const split_path path = split(normal_path);
  const split_path base = split(normal_base);
  if (path.root != base.root) return std::string(normal_path);
  std::size_t common = 0;
  while (common < path.components.size() && common < base.components.size() &&
         path.components[common] == base.components[common])
    ++common;
  // No step leads back over a ".." of the base.
  for (std::size_t at = common; at < base.components.size(); ++at)
    if (base.components[at] == "..") return std::string(normal_path);
  std::vector<std::string_view> steps(base.components.size() - common, "..");
  steps.insert(steps.end(), path.components.begin() + static_cast<std::ptrdiff_t>(common), path.components.end());
  return join("", steps, steps.size());
}

bool host_path_is_within(std::string_view normal_path, std::string_view normal_base) {
  const split_path path = split(normal_path);
  const split_path base = split(normal_base);
  if (path.root != base.root || path.components.size() < base.components.size()) return false;
  for (std::size_t at = 0; at < base.components.size(); ++at)
    if (path.components[at] != base.components[at]) return false;
  return true;
}
