// The attributes are read from the earlier file through /proc/self/fd,
// which reaches a descriptor opened with O_PATH (one that needs no right
// to read the file), and set on the new file's descriptor. The access
// control list is copied as the xattr system.posix_acl_access it is stored
// as, byte for byte: that is exactly the earlier file's list, with no
// library (libacl would read it into its own form and write it back, to
// the same bytes).
#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "table/earlier_attributes.h"
#include "table/own_process.h"
#include "table/system_failure.h"

namespace drag {
namespace {

constexpr char access_list[] = "system.posix_acl_access";

bool starts_with(const char* text, const char* start) {
  return std::strncmp(text, start, std::strlen(start)) == 0;
}

// Whether the new table must have the attribute for the run to go on: the
// user's own (user.*) and the access control lists. What other name
// spaces hold (trusted.*, which only root may set; a file system's own)
// the file system may refuse to set; security.* is the policy's.
bool needed(const char* name) {
  return starts_with(name, "user.") || starts_with(name, "system.posix_acl_");
}

// The names of the file's extended attributes, each ending in a zero
// byte; an error number where they cannot be read.
int names_of(const std::string& path, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = listxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;  // grown meanwhile: again
  }
}

int value_of(const std::string& path, const char* name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// Every extended attribute but security.*; and no access control list
// where the earlier file has none, though the new file may have inherited
// one from its directory's default list.
file_error copy_attributes(int table, int earlier) {
  const std::string path = descriptor_path(earlier);
  std::vector<char> names;
  if (const int error = names_of(path, names)) return failure_of_error(error);
  bool had_access_list = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (starts_with(name, "security.")) continue;
    had_access_list = had_access_list || std::strcmp(name, access_list) == 0;
    int error = value_of(path, name, value);
    if (error == ENODATA) continue;  // gone meanwhile
    if (error == 0 && fsetxattr(table, name, value.data(), value.size(), 0) != 0) error = errno;
    if (error != 0 && needed(name)) return failure_of_error(error);
  }
  if (!had_access_list && fremovexattr(table, access_list) != 0 && errno != ENODATA &&
      errno != ENOTSUP)
    return failure_of_error(errno);
  return {};
}

}  // namespace

file_error take_attributes(int table, int earlier, const struct stat& status) {
  struct stat made {};
  if (fstat(table, &made) != 0) return failure_of_error(errno);
  // First the owner, as a change of owner clears the mode's set-ID bits.
  if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
      fchown(table, status.st_uid, status.st_gid) != 0) {
    const int error = errno;
    file_error refused = failure_of_error(error);
    if (error == EPERM)
      refused.kind =
          made.st_uid != status.st_uid ? file_failure::other_owner : file_failure::other_group;
    return refused;
  }
  if (file_error failed = copy_attributes(table, earlier); failed.kind != file_failure::none)
    return failed;
  // Last the mode, which setting an access control list changes: the
  // earlier file's mode and list agree.
  mode_t mode = status.st_mode & 07777;
  if (!has_capability(CAP_FSETID)) {
    mode &= ~static_cast<mode_t>(S_ISUID);
    if ((mode & S_IXGRP) != 0) mode &= ~static_cast<mode_t>(S_ISGID);
  }
  (void)fchmod(table, mode);
  return {};
}

}  // namespace drag
