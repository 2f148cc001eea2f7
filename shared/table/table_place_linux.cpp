// Finding the table's place on Linux: a symbolic link is followed to its
// end and the table replaces what it leads to; a pipe or a device gets the
// table straight, as it is written.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "table/ending_signals.h"
#include "table/table_place.h"

namespace drag {
namespace {

// The directory part of a path, with its closing slash; empty for a bare
// name, which is in the working directory.
std::string directory_part(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What `name` leads to through any chain of symbolic links, each link's
// text taken relative to the directory the link is in. A name that does not
// exist (a dangling link's end) is where a file would be created.
// ELOOP past as many links as the system itself follows.
int follow_links(const std::string& name, std::string& target) {
  constexpr int most_links = 40;
  target = name;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(status.st_mode)) return 0;
    if (links == most_links) return ELOOP;
    char text[ending_signals::longest_name + 1];
    const ssize_t length = readlink(target.c_str(), text, sizeof text);
    if (length < 0) return errno;
    if (length == 0) return ENOENT;
    if (static_cast<std::size_t>(length) == sizeof text) return ENAMETOOLONG;
    const std::string leads_to(text, static_cast<std::size_t>(length));
    target = leads_to[0] == '/' ? leads_to : directory_part(target) + leads_to;
  }
}

// Whether a rename may put a new file in the place of `target`, a regular
// file the user may write (`status` its own): not when it is append-only
// or immutable, and not in a sticky directory (such as /tmp) when neither
// the file nor the directory is the user's, unless the user is root.
bool may_be_replaced(const std::string& target, const struct stat& status) {
  const int file = open(target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (file >= 0) {
    int flags = 0;
    const bool known = ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    close(file);
    if (known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) return false;
  }
  struct stat directory {};
  if (stat(directory_of(target).c_str(), &directory) != 0) return true;
  const uid_t user = geteuid();
  return (directory.st_mode & S_ISVTX) == 0 || user == 0 || status.st_uid == user ||
         directory.st_uid == user;
}

}  // namespace

std::string directory_of(const std::string& path) {
  const std::string part = directory_part(path);
  return part.empty() ? "." : part;
}

int find_place(const std::string& name, table_place& place) {
  place = {};
  if (const int error = follow_links(name, place.target)) return error;
  // Room for the names an ending may have to remove.
  if (place.target.size() + 8 >= ending_signals::longest_name + 1) return ENAMETOOLONG;
  struct stat status {};
  // A directory removed while it is still the working directory, where a
  // file can be neither created nor named.
  if (stat(directory_of(place.target).c_str(), &status) == 0 && status.st_nlink == 0) return ENOENT;
  if (stat(place.target.c_str(), &status) != 0) return 0;  // created as new
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) {
    place.stream = true;
    return 0;
  }
  // What the kernel would say to opening it for writing: the user's rights
  // (access control lists included), a read-only file system, an immutable
  // file.
  if (faccessat(AT_FDCWD, place.target.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  // The new table takes the earlier one's place by a rename, which some
  // files that may be written refuse: found now, rather than once the whole
  // table is written.
  if (!may_be_replaced(place.target, status)) return EPERM;
  return 0;
}

}  // namespace drag
