// The table's file on Linux.
//
// Where the table goes is found first (table_place_linux.cpp): the
// directory it goes in, open, and its name there. The new table is an
// unnamed file (O_TMPFILE) in that directory: whatever ends the run,
// SIGKILL and a power cut included, nothing of it is left to remove. Once
// complete it is given the table's name where there was no table (linkat
// through /proc/self/fd, which ordinary users may do on every kernel that
// has O_TMPFILE), or a name of its own beside the earlier table, and
// renamed over it. Where the file system has no unnamed files, the new
// table is a named file from the start, as it is between the link and the
// rename: every ending signal removes it, then ends the process by the
// same signal (ending_signals.h). Every file is made, linked, renamed and
// removed relative to the directory's descriptor.
//
// A new table that replaces a file keeps what the file had (see
// earlier_attributes.h), given to it before the first row; the work beside
// a replacement is replacement_work_linux.cpp's. Nothing of the program's
// outlives it: once it has ended, the file system it wrote to is free.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>

#include "table/earlier_attributes.h"
#include "table/own_process.h"
#include "table/replacement_work.h"
#include "table/system_failure.h"
#include "table/table_place.h"
#include "table/table_storage.h"

namespace drag {

struct table_storage::place : table_place {};

namespace {

// Whether the file system has room for no more files, where it counts
// them: a creation that fails for want of room then fails for want of an
// inode, with blocks still free.
bool no_inodes_left(int directory) {
  struct statvfs file_system {};
  return fstatvfs(directory, &file_system) == 0 && file_system.f_files > 0 &&
         file_system.f_favail == 0;
}

// A name for the new file beside the table: the table's name (as much of
// it as leaves room in a file name) and six letters or digits, different
// from run to run.
std::string temporary_name(const std::string& name) {
  constexpr std::size_t longest = 255;  // NAME_MAX of every Linux file system
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Only so early in the system's start that it has no randomness yet:
    // the process and the time, which EEXIST then sorts out.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto value = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                 static_cast<unsigned long long>(getpid()) << 32;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(value >>= 7);
  }
  std::string temporary = name.substr(0, longest - 1 - sizeof bytes) + ".";
  for (const unsigned char byte : bytes) temporary += letters[byte % (sizeof letters - 1)];
  return temporary;
}

// An unnamed file in `directory` that a name can later be linked to, or -1
// with errno set: EOPNOTSUPP where the system has none to give (a file
// system without them, a kernel before O_TMPFILE, which takes the flag for
// a directory open and refuses it with EISDIR, or no /proc to link from).
int unnamed_file(int directory, mode_t mode) {
  const int descriptor = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (descriptor < 0) {
    if (errno == EISDIR || errno == EINVAL) errno = EOPNOTSUPP;
    return -1;
  }
  struct stat linkable {};
  if (lstat(descriptor_path(descriptor).c_str(), &linkable) != 0) {
    close(descriptor);
    errno = EOPNOTSUPP;
    return -1;
  }
  return descriptor;
}

// A named file beside the table, `temporary` its name, registered for an
// ending to remove; -1 with errno set when none can be made. With the
// endings held.
int named_file(int directory, const std::string& name, mode_t mode, std::string& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = temporary_name(name);
    const int descriptor = openat(directory, temporary.c_str(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0) {
      ending_signals::remove_on_ending(directory, temporary.c_str());
      return descriptor;
    }
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

// Whether what took the table's name while the run went (there was nothing
// there when it began) may be replaced: a table of the user's own, that
// another of their runs put there, as the last run to end wins; not what
// another user put there, which the name's checks never saw.
bool may_replace_what_appeared(const table_place& place) {
  struct stat appeared {};
  return fstatat(place.directory.get(), place.name.c_str(), &appeared, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(appeared.st_mode) && appeared.st_uid == geteuid();
}

replacement_work replacing;

}  // namespace

table_storage::table_storage() = default;

table_storage::~table_storage() { discard(); }

bool table_storage::locate(const std::string& name) {
  discard();
  name_ = name;
  error_ = {};
  place_ = std::make_unique<place>();
  const file_error refused = find_place(name, *place_);
  stream_ = place_->stream;
  if (refused.kind == file_failure::none) return true;
  error_ = refused;
  place_.reset();
  return false;
}

std::optional<std::uint64_t> table_storage::room() const {
  if (stream_ || !place_) return std::nullopt;
  struct statvfs file_system {};
  if (fstatvfs(place_->directory.get(), &file_system) != 0) return std::nullopt;
  // A file system that counts no blocks at all (ramfs) does not know its
  // size: its free space is unknown, not nil.
  if (file_system.f_blocks == 0) return std::nullopt;
  return static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
}

std::optional<std::uint64_t> table_storage::largest_file() const {
  rlimit limit{};
  if (stream_ || getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::nullopt;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

bool table_storage::create() {
  if (handle_ != invalid_file || !place_) return false;
  const int directory = place_->directory.get();
  const bool replacing_a_file = !stream_ && place_->existing.valid();
  int descriptor = -1;
  int error = 0;
  {
    // An ending signal meanwhile waits until the file it would have to
    // remove is registered.
    const ending_signals::held holding;
    // A file size limit then fails a write with EFBIG, reported as the
    // table too large, rather than ending the process by SIGXFSZ.
    if (!watching_) watching_.emplace();
    if (!stream_) {
      // A new table is made as opening its name would make it (the umask
      // or the directory's default access list giving its mode); one that
      // replaces a file stays private until it has that file's attributes.
      const mode_t mode = replacing_a_file ? 0600 : 0666;
      descriptor = unnamed_file(directory, mode);
      if (descriptor < 0 && errno == EOPNOTSUPP) {
        // A named file in a directory whose names cannot be taken away could
        // be neither removed again nor renamed to the table's name.
        if (place_->directory_append_only)
          errno = EPERM;
        else
          descriptor = named_file(directory, place_->name, mode, temporary_);
      }
      error = errno;
    }
  }
  if (stream_) {
    // As opening the name for writing would: a pipe waits for its reader,
    // and an interruption meanwhile has nothing to remove. What has no name
    // here (what a magic link leads to) is opened through its descriptor.
    descriptor = place_->directory.valid() ? openat(directory, place_->name.c_str(),
                                                    O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC)
                                           : open(descriptor_path(place_->existing.get()).c_str(),
                                                  O_WRONLY | O_NOCTTY | O_CLOEXEC);
    error = errno;
  }
  if (descriptor < 0) {
    if (error == ENOSPC && !stream_ && no_inodes_left(directory))
      return fail(error, file_failure::no_inodes);
    return fail(error);
  }
  handle_ = descriptor;
  if (replacing_a_file) {
    const file_error refused = take_attributes(descriptor, place_->existing.get(), place_->status);
    if (refused.kind != file_failure::none) {
      error_ = refused;
      discard();
      return false;
    }
    // An earlier table with other names lives on after the rename: its
    // pages stay.
    replacing.start(descriptor,
                    place_->status.st_nlink == 1
                        ? openat(directory, place_->name.c_str(),
                                 O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)
                        : -1);
  }
  return true;
}

bool table_storage::write(const char* data, std::size_t size) {
  if (handle_ == invalid_file) return false;
  const char* const end = data + size;
  while (data < end) {
    const ssize_t written = ::write(handle_, data, static_cast<std::size_t>(end - data));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += written;
  }
  return true;
}

bool table_storage::write(const std::string_view* pieces, std::size_t count) {
  if (handle_ == invalid_file) return false;
  std::size_t done = 0;  // bytes of the first piece written
  while (count > 0) {
    iovec vectors[64];
    std::size_t taken = 0;
    for (; taken < count && taken < std::size(vectors); ++taken) {
      const std::size_t skip = taken == 0 ? done : 0;
      vectors[taken] = {const_cast<char*>(pieces[taken].data() + skip),
                        pieces[taken].size() - skip};
    }
    const ssize_t written = ::writev(handle_, vectors, static_cast<int>(taken));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // On past the pieces written whole, to what is left of the next one.
    done += static_cast<std::size_t>(written);
    for (; count > 0 && done >= pieces->size(); --count) done -= (pieces++)->size();
  }
  return true;
}

bool table_storage::commit() {
  if (handle_ == invalid_file) return false;
  const int descriptor = handle_;
  if (stream_) {
    handle_ = invalid_file;
    return ::close(descriptor) == 0 || fail(errno);
  }
  replacing.stop();
  // A file system that writes back late (NFS) may report a failed write
  // only as the file is closed: a copy of the descriptor is closed first,
  // while the table has no name that a failure would have to take back.
  if (::close(dup(descriptor)) != 0) return fail(errno);
  const int directory = place_->directory.get();
  const std::string& name = place_->name;
  // From the link to the rename the table has a name of its own: the
  // ending signals wait, or, caught by another thread, find the name.
  const ending_signals::held holding;
  if (temporary_.empty()) {
    const std::string from = descriptor_path(descriptor);
    int error = EEXIST;
    // Where there was no table, the new one takes the name at once. A table
    // that another run put there meanwhile is replaced, as an earlier
    // table is, where the directory lets a name go.
    if (!place_->existing.valid()) {
      error = linkat(AT_FDCWD, from.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                  ? 0
                  : errno;
      if (error == 0) {
        handle_ = invalid_file;
        ::close(descriptor);
        ending_signals::forget_held_endings();
        return true;
      }
      if (error != EEXIST || place_->directory_append_only || !may_replace_what_appeared(*place_))
        return fail(error);
    }
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      temporary_ = temporary_name(name);
      ending_signals::remove_on_ending(directory, temporary_.c_str());
      error = linkat(AT_FDCWD, from.c_str(), directory, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0
                  ? 0
                  : errno;
    }
    if (error != 0) {
      temporary_.clear();
      ending_signals::remove_on_ending(directory, nullptr);
      return fail(error);
    }
  }
  handle_ = invalid_file;
  ::close(descriptor);
  // The earlier table let go of, so that the rename that takes its last
  // name frees it there and then, within the run.
  place_->existing.reset();
  if (renameat(directory, temporary_.c_str(), directory, name.c_str()) != 0) return fail(errno);
  ending_signals::remove_on_ending(directory, nullptr);
  temporary_.clear();
  // The new table is in place: an ending signal that came while it was
  // put there finds the run complete, and the program ends as a complete
  // run does, rather than by a signal that says the earlier table was
  // kept.
  ending_signals::forget_held_endings();
  return true;
}

void table_storage::discard() {
  replacing.stop();
  if (handle_ != invalid_file) ::close(handle_);
  handle_ = invalid_file;
  if (!temporary_.empty()) {
    const ending_signals::held holding;
    unlinkat(place_->directory.get(), temporary_.c_str(), 0);
    ending_signals::remove_on_ending(invalid_file, nullptr);
    temporary_.clear();
  }
}

bool table_storage::fail(int system_error) {
  return fail(system_error, failure_of_error(system_error).kind);
}

bool table_storage::fail(int system_error, file_failure kind) {
  error_ = failure_of_error(system_error);
  error_.kind = kind;
  discard();
  return false;
}

// On this system a line feed is the line end.
const std::size_t table_storage::line_end_extra = 0;

}  // namespace drag
