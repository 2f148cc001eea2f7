// Finding the table's place on Linux. The name is walked one component at
// a time from the working directory (from / for an absolute link), each
// directory opened with O_PATH in turn, so that the kernel checks the
// right to search it as it would for an open of the whole name, and
// nothing on the way can be swapped under the walk. A symbolic link is read
// and its text walked on from the directory it is in, but only where the
// kernel, protecting links, would follow it: in a sticky world-writable
// directory the link must be the process's (its file-system user's) or
// the directory owner's, root included. A link in /proc (/proc/self,
// /proc/self/fd/1, where /dev/stdout and /dev/fd lead) is a magic link,
// whose text is no path (pipe:[1234]): the kernel follows it itself, to
// the open file it stands for.
//
// What the walk ends at decides what becomes of the table: nothing there,
// a new file; a regular file, a new file put in its place; a pipe, a FIFO
// or a character device, the table written straight into it; a directory,
// a block device, a socket or a file something is mounted on, a refusal.
// A FIFO there is opened only where the protection of FIFOs would open it.
// A regular file must also be one that a rename may replace: one the user
// may write, neither append-only nor immutable, in a directory whose names
// may be taken away (not append-only), and, in a sticky directory, the
// user's, or any file where the user owns the directory or has CAP_FOWNER,
// as the kernel's rename has it. In a sticky world-writable directory the
// kernel's protection of regular files also holds, root included: the
// file must be the user's or the directory owner's.
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "table/own_process.h"
#include "table/system_failure.h"
#include "table/table_place.h"

namespace drag {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int most_links = 40;

file_error refusal(int system_error) { return failure_of_error(system_error); }

file_error refusal(file_failure kind) {
  file_error refused;
  refused.kind = kind;
  return refused;
}

bool refused(const file_error& error) { return error.kind != file_failure::none; }

owned_descriptor open_path(int directory, const std::string& name, int flags) {
  return owned_descriptor(openat(directory, name.c_str(), O_PATH | O_CLOEXEC | flags));
}

// Splits off the first component of `path`, past any slashes; `path` keeps
// what follows it, the slash after it included.
std::string first_component(std::string& path) {
  const std::size_t start = path.find_first_not_of('/');
  if (start == std::string::npos) {
    path.clear();
    return "";
  }
  const std::size_t end = path.find('/', start);
  std::string component = path.substr(start, end - start);
  path.erase(0, end == std::string::npos ? path.size() : end);
  return component;
}

// Whether the kernel, protecting links, would follow a link owned by
// `link_owner` in `directory`.
bool may_follow(int directory, uid_t link_owner) {
  struct stat status {};
  if (fstat(directory, &status) != 0) return false;
  const bool sticky_world_writable = (status.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !sticky_world_writable || link_owner == geteuid() || link_owner == status.st_uid;
}

bool in_proc(int directory) {
  struct statfs file_system {};
  return fstatfs(directory, &file_system) == 0 && file_system.f_type == PROC_SUPER_MAGIC;
}

// The text of a link: 0, or an error number.
int link_text(int directory, const std::string& name, std::string& text) {
  char bytes[4096];
  const ssize_t length = readlinkat(directory, name.c_str(), bytes, sizeof bytes);
  if (length < 0) return errno;
  if (static_cast<std::size_t>(length) == sizeof bytes) return ENAMETOOLONG;
  text.assign(bytes, static_cast<std::size_t>(length));
  return text.empty() ? ENOENT : 0;
}

file_error walk(std::string path, table_place& place, int& links);

// A regular file reached through a magic link (/dev/stdout sent to a file)
// is replaced where it has its name: the name the kernel gives it, walked
// as any name, must still be that file. Anything else is opened through
// its descriptor.
file_error reached_by_magic(owned_descriptor reached, table_place& place, int& links) {
  struct stat status {};
  if (fstat(reached.get(), &status) != 0) return refusal(errno);
  if (!S_ISREG(status.st_mode)) {
    place.existing = std::move(reached);
    place.status = status;
    return {};
  }
  std::string path;
  if (const int error = link_text(AT_FDCWD, descriptor_path(reached.get()), path))
    return refusal(error);
  const std::string deleted = " (deleted)";
  if (path[0] != '/' || (path.size() > deleted.size() &&
                         path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0))
    return refusal(ENOENT);
  table_place named;
  if (const file_error error = walk(path, named, links); refused(error)) return error;
  if (!named.existing.valid() || named.status.st_dev != status.st_dev ||
      named.status.st_ino != status.st_ino)
    return refusal(ENOENT);
  place = std::move(named);
  return {};
}

// Walks `path` to where the table goes: the directory and the name there,
// and what is there.
file_error walk(std::string path, table_place& place, int& links) {
  if (path.empty()) return refusal(ENOENT);
  owned_descriptor directory = open_path(AT_FDCWD, path[0] == '/' ? "/" : ".", O_DIRECTORY);
  if (!directory.valid()) return refusal(errno);
  for (;;) {
    const std::string component = first_component(path);
    if (component.empty()) return refusal(EISDIR);  // / itself
    const bool last = path.find_first_not_of('/') == std::string::npos;
    // A slash after the last component: the name of a directory.
    const bool directory_named = last && !path.empty();
    if (component == "." || component == "..") {
      if (last) return refusal(EISDIR);
      directory = open_path(directory.get(), component, O_DIRECTORY);
      if (!directory.valid()) return refusal(errno);
      continue;
    }
    struct stat status {};
    if (fstatat(directory.get(), component.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return refusal(errno);
      if (directory_named) return refusal(EISDIR);
      place.directory = std::move(directory);
      place.name = component;
      return {};  // nothing there: a new file
    }
    if (S_ISLNK(status.st_mode)) {
      if (!may_follow(directory.get(), status.st_uid)) return refusal(EACCES);
      if (++links > most_links) return refusal(ELOOP);
      if (in_proc(directory.get())) {
        owned_descriptor reached =
            open_path(directory.get(), component, last && !directory_named ? 0 : O_DIRECTORY);
        if (!reached.valid()) return refusal(errno);
        if (last && directory_named) return refusal(EISDIR);
        if (last) return reached_by_magic(std::move(reached), place, links);
        directory = std::move(reached);
        continue;
      }
      // The link's text, then what followed the link, from the link's
      // directory.
      std::string text;
      if (const int error = link_text(directory.get(), component, text)) return refusal(error);
      if (text[0] == '/') {
        directory = open_path(AT_FDCWD, "/", O_DIRECTORY);
        if (!directory.valid()) return refusal(errno);
      }
      path = text + path;
      continue;
    }
    if (!last) {
      if (!S_ISDIR(status.st_mode)) return refusal(ENOTDIR);
      directory = open_path(directory.get(), component, O_DIRECTORY | O_NOFOLLOW);
      if (!directory.valid()) return refusal(errno);
      continue;
    }
    if (directory_named) return refusal(S_ISDIR(status.st_mode) ? EISDIR : ENOTDIR);
    place.existing = open_path(directory.get(), component, O_NOFOLLOW);
    if (!place.existing.valid()) return refusal(errno);
    if (fstat(place.existing.get(), &place.status) != 0) return refusal(errno);
    place.directory = std::move(directory);
    place.name = component;
    return {};
  }
}

// The attributes the file system reports of a file or, with an empty
// name, of the directory itself (statx): which it knows, and which are set.
struct reported {
  std::uint64_t known = 0;
  std::uint64_t set = 0;
};

reported attributes_of(int directory, const std::string& name) {
  struct statx status {};
  const int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (statx(directory, name.c_str(), flags, STATX_BASIC_STATS, &status) != 0) return {};
  return {status.stx_attributes_mask, status.stx_attributes};
}

// Whether the file (or, with an empty name, the directory) is append-only
// or immutable: as statx reports it, else as its inode flags say (read
// through a descriptor, as lsattr reads them), else not known to be.
bool append_only_or_immutable(int directory, const std::string& name, const reported& found) {
  constexpr std::uint64_t flagged = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if ((found.known & flagged) == flagged) return (found.set & flagged) != 0;
  const owned_descriptor file(openat(directory, name.empty() ? "." : name.c_str(),
                                     O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  int flags = 0;
  return file.valid() && ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// A regular file that a new table is to take the place of.
file_error replaceable(table_place& place, const struct stat& directory) {
  const int in = place.directory.get();
  // What the kernel would say to opening it for writing: the user's
  // rights (access control lists included), a read-only file system, an
  // immutable file.
  if (faccessat(in, place.name.c_str(), W_OK, AT_EACCESS) != 0) return refusal(errno);
  // What a rename, which may not replace every file that may be written,
  // would say once the whole table is written.
  const reported found = attributes_of(in, place.name);
  if (append_only_or_immutable(in, place.name, found)) return refusal(EPERM);
  // A file system mounted on the file (a bind mount of a file), as statx
  // reports it, else where the file is on another device than its
  // directory.
  if ((found.known & STATX_ATTR_MOUNT_ROOT) != 0 ? (found.set & STATX_ATTR_MOUNT_ROOT) != 0
                                                 : place.status.st_dev != directory.st_dev)
    return refusal(file_failure::is_mount_point);
  if (place.directory_append_only) return refusal(EPERM);
  if ((directory.st_mode & S_ISVTX) == 0) return {};
  const uid_t user = geteuid();
  const uid_t owner = place.status.st_uid;
  // The kernel's protection of regular files: the user's own file, or the
  // directory owner's, may be opened there, whoever the user is.
  if ((directory.st_mode & S_IWOTH) != 0 && owner != user && owner != directory.st_uid)
    return refusal(EACCES);
  // The rename's own rule in a sticky directory.
  if (owner != user && directory.st_uid != user && !has_capability(CAP_FOWNER))
    return refusal(EPERM);
  return {};
}

// The kernel's protection of FIFOs (fs.protected_fifos), as for regular
// files: in a sticky world-writable directory, only the user's FIFO or the
// directory owner's is opened, whoever the user is.
bool fifo_may_be_opened(const table_place& place) {
  struct stat directory {};
  if (!S_ISFIFO(place.status.st_mode) || !place.directory.valid() ||
      fstat(place.directory.get(), &directory) != 0)
    return true;
  const uid_t owner = place.status.st_uid;
  return (directory.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH) || owner == geteuid() ||
         owner == directory.st_uid;
}

}  // namespace

file_error find_place(const std::string& name, table_place& place) {
  place = table_place();
  int links = 0;
  if (const file_error error = walk(name, place, links); refused(error)) return error;
  if (!place.directory.valid() || place.existing.valid()) {
    const mode_t mode = place.status.st_mode;
    if (S_ISDIR(mode)) return refusal(EISDIR);
    if (S_ISBLK(mode)) return refusal(file_failure::is_block_device);
    if (S_ISSOCK(mode)) return refusal(file_failure::is_socket);
    place.stream = !S_ISREG(mode);
    if (place.stream) return fifo_may_be_opened(place) ? file_error{} : refusal(EACCES);
  }
  struct stat directory {};
  if (fstat(place.directory.get(), &directory) != 0) return refusal(errno);
  // A directory removed while it is still the working directory, where a
  // file can be neither created nor named.
  if (directory.st_nlink == 0) return refusal(ENOENT);
  place.directory_append_only =
      append_only_or_immutable(place.directory.get(), "", attributes_of(place.directory.get(), ""));
  return place.existing.valid() ? replaceable(place, directory) : file_error{};
}

}  // namespace drag
