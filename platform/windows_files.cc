// The host file calls on Windows: HANDLEs, through the Windows call table.
//
// An open mode becomes CreateFileA's access and disposition: create and
// truncate is CREATE_ALWAYS, create alone OPEN_ALWAYS, exclusive CREATE_NEW;
// append asks for FILE_APPEND_DATA without FILE_WRITE_DATA, so every write
// goes to the end of the file. Every file is opened sharing read, write and
// delete, as on POSIX, so a file still open can be deleted (it goes when its
// last handle closes) and a command can read what the program wrote. Handles
// are not inherited, except the standard ones, which started commands get.
//
// open_exclusive and open_no_follow open a reparse point (a symbolic link,
// a junction) as itself: an exclusive create finds it there and fails, and
// a no-follow open of one is closed again (ELOOP). The owner-only permission
// gives a new file a protected access list that lets only its owner in.
#include <errno.h>

#include <climits>
#include <cstdio>

#include "platform/handles.h"
#include "platform/host_files.h"
#include "platform/windows_calls.h"

#include <sddl.h>  // after windows.h, which it needs

namespace {

constexpr int standard_handle_count = 3;
constexpr DWORD largest_transfer = 1u << 30;
constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(host_file file) { return reinterpret_cast<HANDLE>(file); }
host_file file_of(HANDLE handle) { return reinterpret_cast<host_file>(handle); }

DWORD standard_id(int handle) {
  return handle == 0 ? STD_INPUT_HANDLE : handle == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

host_file fail_with_last_error() {
  set_errno_from_windows(GetLastError());
  return no_host_file;
}

// Closes a handle that will not be kept, keeping errno.
host_file discard(HANDLE handle, int error_number) {
  active_windows_calls().close_handle(handle);
  errno = error_number;
  return no_host_file;
}

bool access_for(int open_mode, DWORD& access) {
  switch (open_mode & open_access_mask) {
    case open_read_only: access = GENERIC_READ; break;
    case open_write_only: access = GENERIC_WRITE; break;
    case open_read_write: access = GENERIC_READ | GENERIC_WRITE; break;
    default: return false;
  }
  if ((open_mode & open_append) != 0 && (access & GENERIC_WRITE) != 0) {
    access = ((access & GENERIC_READ) != 0 ? FILE_GENERIC_READ : 0) | (FILE_GENERIC_WRITE & ~FILE_WRITE_DATA);
  }
  return true;
}

DWORD disposition_for(int open_mode) {
  if ((open_mode & open_exclusive) != 0) return CREATE_NEW;
  const bool create = (open_mode & open_create) != 0;
  const bool truncate = (open_mode & open_truncate) != 0;
  if (create) return truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
  return truncate ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

bool names_directory(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool is_reparse_point(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The user this process runs as, in the string form of a SID; false when
// Windows cannot tell.
bool name_current_user(char* out, std::size_t out_size) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(TOKEN_USER) unsigned char buffer[256];
  DWORD size = 0;
  const BOOL known = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  char* sid = nullptr;
  if (!known || !ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) return false;
  const int length = std::snprintf(out, out_size, "%s", sid);
  LocalFree(sid);
  return length > 0 && static_cast<std::size_t>(length) < out_size;
}

// A protected access list that lets in the user this process runs as and
// nobody else, not inherited from the directory; the descriptor is freed
// with LocalFree by the caller. False where Windows cannot make one (the
// file then gets the access list of its directory).
bool owner_only_security(SECURITY_ATTRIBUTES& security) {
  security = {};
  security.nLength = sizeof security;
  char user[184];
  char access_list[sizeof user + 16];
  if (!name_current_user(user, sizeof user)) return false;
  std::snprintf(access_list, sizeof access_list, "D:P(A;;FA;;;%s)", user);
  return ConvertStringSecurityDescriptorToSecurityDescriptorA(access_list, SDDL_REVISION_1,
                                                              &security.lpSecurityDescriptor, nullptr) != 0;
}

}  // namespace

host_file host_open(const char* path, int open_mode, int permission, host_open_facts& facts) {
  facts.identified = false;  // asked for when needed, by host_identify
  DWORD access = 0;
  if (!access_for(open_mode, access)) {
    errno = EINVAL;
    return no_host_file;
  }
  const bool no_follow = (open_mode & (open_exclusive | open_no_follow)) != 0;
  const DWORD disposition = disposition_for(open_mode);
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  SECURITY_ATTRIBUTES security{};
  const bool creates = disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING;
  const bool restricted = creates && permission == permission_owner_only && owner_only_security(security);
  HANDLE handle = active_windows_calls().create_file(path, access, share_everything, restricted ? &security : nullptr,
                                                     disposition, flags);
  const DWORD error = GetLastError();
  if (restricted) LocalFree(security.lpSecurityDescriptor);
  if (handle == INVALID_HANDLE_VALUE) {
    // A directory cannot be opened as a file; say so rather than "access denied".
    if (error == ERROR_ACCESS_DENIED && names_directory(path)) {
      errno = EISDIR;
      return no_host_file;
    }
    set_errno_from_windows(error);
    return no_host_file;
  }
  if (no_follow && is_reparse_point(handle)) return discard(handle, ELOOP);
  // A file the open made or emptied holds nothing, nor does a device; one
  // opened as it is may hold data.
  const bool made_or_emptied =
      disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  facts.holds_data = !made_or_emptied && GetFileType(handle) == FILE_TYPE_DISK;
  return file_of(handle);
}

bool host_identify(host_file file, host_file_identity& identity) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle_of(file), &information)) return false;
  identity = {information.dwVolumeSerialNumber,
              (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
  return true;
}

bool host_look_at_path(const char* path, host_path_status& status) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    set_errno_from_windows(GetLastError());
    return false;
  }
  status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
  status.size = status.regular ? static_cast<long long>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                                        data.nFileSizeLow)
                               : -1;
  status.modified = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                              data.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool host_identify_path(const char* path, host_file_identity& identity) {
  HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, share_everything, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = host_identify(file_of(handle), identity);
  CloseHandle(handle);
  return known;
}

long host_read(host_file file, void* buffer, std::size_t size) {
  DWORD done = 0;
  const DWORD asked = size < largest_transfer ? static_cast<DWORD>(size) : largest_transfer;
  if (!active_windows_calls().read_file(handle_of(file), buffer, asked, &done)) {
    const DWORD error = GetLastError();
    // The writer of a pipe is gone: that is the end of what it sent.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    set_errno_from_windows(error);
    return -1;
  }
  return static_cast<long>(done);
}

// Windows files are never kept past their close: telling that a path still
// names one takes an open of its own, so keeping would save nothing.
bool host_keeps_closed_files() { return false; }

kept_answer host_check_kept(const char*, const host_open_facts&, host_open_facts&) { return kept_answer::open_anew; }

// The pointer goes to offset first; nothing else moves it meanwhile.
long host_read_at(host_file file, void* buffer, std::size_t size, long long offset) {
  LONGLONG position = 0;
  if (!active_windows_calls().set_file_pointer(handle_of(file), offset, &position, FILE_BEGIN)) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  return host_read(file, buffer, size);
}

long host_write(host_file file, const void* buffer, std::size_t size) {
  DWORD done = 0;
  const DWORD asked = size < largest_transfer ? static_cast<DWORD>(size) : largest_transfer;
  if (!active_windows_calls().write_file(handle_of(file), buffer, asked, &done)) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  return static_cast<long>(done);
}

int host_close(host_file file) {
  if (!active_windows_calls().close_handle(handle_of(file))) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  return 0;
}

long host_seek(host_file file, long offset, int origin) {
  const DWORD method = origin == seek_from_start ? FILE_BEGIN : origin == seek_from_current ? FILE_CURRENT : FILE_END;
  LONGLONG position = 0;
  if (!active_windows_calls().set_file_pointer(handle_of(file), offset, &position, method)) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  if (position > LONG_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<long>(position);
}

// Windows ends a file at its pointer: the pointer goes to size and back.
int host_set_file_size(host_file file, long size) {
  const HANDLE handle = handle_of(file);
  LONGLONG position = 0;
  LONGLONG moved = 0;
  if (!active_windows_calls().set_file_pointer(handle, 0, &position, FILE_CURRENT) ||
      !active_windows_calls().set_file_pointer(handle, size, &moved, FILE_BEGIN) ||
      !active_windows_calls().set_end_of_file(handle)) {
    set_errno_from_windows(GetLastError());
    active_windows_calls().set_file_pointer(handle, position, &moved, FILE_BEGIN);
    return -1;
  }
  if (!active_windows_calls().set_file_pointer(handle, position, &moved, FILE_BEGIN)) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  return 0;
}

int host_delete(const char* path) {
  if (!active_windows_calls().delete_file(path)) {
    set_errno_from_windows(GetLastError());
    return -1;
  }
  return 0;
}

bool host_same_file(const char* first, const char* second) {
  BY_HANDLE_FILE_INFORMATION information[2]{};
  const char* paths[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    HANDLE handle = CreateFileA(paths[i], FILE_READ_ATTRIBUTES, share_everything, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const BOOL known = GetFileInformationByHandle(handle, &information[i]);
    CloseHandle(handle);
    if (!known) return false;
  }
  return information[0].dwVolumeSerialNumber == information[1].dwVolumeSerialNumber &&
         information[0].nFileIndexHigh == information[1].nFileIndexHigh &&
         information[0].nFileIndexLow == information[1].nFileIndexLow;
}

host_file host_standard_file(int handle) {
  HANDLE standard = GetStdHandle(standard_id(handle));
  return standard == nullptr || standard == INVALID_HANDLE_VALUE ? no_host_file : file_of(standard);
}

host_file host_make_standard(int handle, host_file file) {
  SetHandleInformation(handle_of(file), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  if (!SetStdHandle(standard_id(handle), handle_of(file))) {
    const DWORD error = GetLastError();
    active_windows_calls().close_handle(handle_of(file));
    set_errno_from_windows(error);
    return no_host_file;
  }
  return file;
}

void host_forget_standard(int handle) { SetStdHandle(standard_id(handle), nullptr); }

host_file host_duplicate_onto(host_file from, int to, host_file current) {
  HANDLE duplicate = nullptr;
  if (!active_windows_calls().duplicate_handle(handle_of(from), &duplicate)) return fail_with_last_error();
  if (current != no_host_file) active_windows_calls().close_handle(handle_of(current));
  if (to < standard_handle_count) return host_make_standard(to, file_of(duplicate));
  return file_of(duplicate);
}

bool host_standard_streams_are_text() { return true; }
