// One spelling for each host path, so that two names of one file ("dir/./a.h"
// and "dir/a.h"; on Windows "z:\dir\a.h" and "Z:/dir/a.h") compare equal,
// and the lexical steps a host that runs scans takes on such paths: the
// parent, a path relative to a directory, whether one lies inside another.
// Nothing here asks the file system: links are not followed and the case of
// names is kept, except that of a Windows drive letter.
#pragma once

#include <string>
#include <string_view>

// True on a host whose paths may start with a drive ("C:/x") or name a
// share on another machine ("//server/share/x"): Windows.
bool host_has_drives_and_shares();

// Returns path in its normal spelling: components separated by one '/' (on
// Windows '\' is read as '/'), no "." component and no separator at the end,
// each ".." taken with the component before it ("a/../.." is ".."; at the
// root it goes away); "." for an empty relative path. On Windows a drive
// letter is upper-case ("c:\x" is "C:/x") and a share's root
// ("//server/share") stays whole.
std::string normal_host_path(std::string_view path);

// Returns the directory holding a normal path: "/a" for "/a/b", the root
// for the root itself, "." for a relative path of one component.
std::string parent_host_path(std::string_view normal_path);

// Returns the relative path that leads from the normal directory base to the
// normal path ("../src/a.c", "." for base itself), or path as it is when no
// relative path leads there (another root: another drive, or one absolute
// and the other not).
std::string relative_host_path(std::string_view normal_path, std::string_view normal_base);

// True when the normal path is the normal directory base or lies under it.
bool host_path_is_within(std::string_view normal_path, std::string_view normal_base);
