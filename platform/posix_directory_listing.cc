// Directory listings on POSIX: readdir over the directory host_path names.
// An entry whose type readdir leaves open, and a symbolic link, is looked
// at with stat, so a link to a directory counts as one, as an open through
// it would find; an entry that cannot be looked at (a dangling link) is
// listed as a file.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "platform/directory_listing.h"
#include "platform/host_path.h"

namespace {

struct directory_closer {
  void operator()(DIR* directory) const { closedir(directory); }
};

bool leads_to_directory(const std::string& host_directory, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat status {};
  const std::string path = host_directory + (host_directory.ends_with('/') ? "" : "/") + entry.d_name;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int dos_list_directory(const char* path, std::vector<directory_entry>& entries) {
  entries.clear();
  char host[host_path_size];
  if (path[0] == '\0') {
    errno = ENOENT;  // as an open of "" finds nothing
    return -1;
  }
  if (!host_path(path, host, sizeof host)) return -1;
  const std::string host_directory = host;
  std::unique_ptr<DIR, directory_closer> directory(opendir(host_directory.c_str()));
  if (!directory) return -1;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    entries.push_back({name, leads_to_directory(host_directory, *entry)});
  }
  if (errno != 0) {
    const int error = errno;
    entries.clear();
    errno = error;
    return -1;
  }
  std::sort(entries.begin(), entries.end(),
            [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
  return 0;
}
