// The table's file on Linux.
//
// The new table is an unnamed file (O_TMPFILE) in the directory of the
// file it replaces: whatever ends the run, SIGKILL and a power cut
// included, nothing of it is left to remove. Once complete it is given a
// name of its own beside the table (linkat through /proc/self/fd, which
// ordinary users may do on every kernel that has O_TMPFILE) and renamed
// over the table. Where the file system has no unnamed files, the new
// table is a named file from the start, as it is between the link and the
// rename: every ending signal removes it, then ends the process by the
// same signal (ending_signals.h).
//
// Where the table goes is found by table_place_linux.cpp; the work beside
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
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

#include "table/replacement_work.h"
#include "table/system_failure.h"
#include "table/table_place.h"
#include "table/table_storage.h"

namespace drag {
namespace {

// A file size limit fails a write with EFBIG, which is then reported,
// rather than ending the process by SIGXFSZ: the signal is ignored from the
// table's creation on, and given its handling back with the storage.
struct sigaction saved_file_size_action;
bool file_size_signal_ignored = false;

void ignore_file_size_signal() {
  if (file_size_signal_ignored) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &saved_file_size_action);
  file_size_signal_ignored = true;
}

void restore_file_size_signal() {
  if (!file_size_signal_ignored) return;
  sigaction(SIGXFSZ, &saved_file_size_action, nullptr);
  file_size_signal_ignored = false;
}

// The mode an ordinary new file gets: everyone may read and write it, less
// what the user's umask takes away.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Whether the file system has room for no more files, where it counts
// them: a creation that fails for want of room then fails for want of an
// inode, with blocks still free.
bool no_inodes_left(const std::string& directory) {
  struct statvfs file_system {};
  return statvfs(directory.c_str(), &file_system) == 0 && file_system.f_files > 0 &&
         file_system.f_favail == 0;
}

// Six letters or digits, different from run to run.
std::string random_suffix() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Only so early in the system's start that it has no randomness yet:
    // the process and the time, which linkat's EEXIST then sorts out.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    auto value = static_cast<unsigned long long>(now.tv_nsec) * 2654435761u ^
                 static_cast<unsigned long long>(getpid()) << 32;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(value >>= 7);
  }
  std::string suffix = ".";
  for (const unsigned char byte : bytes) suffix += letters[byte % (sizeof letters - 1)];
  return suffix;
}

// The path through which linkat reaches an open file.
std::string descriptor_path(int descriptor) {
  return "/proc/self/fd/" + std::to_string(descriptor);
}

// An unnamed file in `directory`, which a name can later be linked to, or
// -1 with errno set. EOPNOTSUPP where the system has none to give (a file
// system without them, a kernel before O_TMPFILE, which takes the flag for
// a directory open and refuses it with EISDIR, or no /proc to link from).
int unnamed_file(const std::string& directory) {
  const int descriptor = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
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

// The new table takes the mode of the file it replaces, and its owner and
// group where the process may give them; a new file the mode of any new
// file. Done as well as the file system allows: where it cannot, the table
// keeps the private mode it was made with.
void take_mode_of(int descriptor, const std::string& target) {
  struct stat earlier {};
  if (lstat(target.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode)) {
    (void)fchmod(descriptor, new_file_mode());
    return;
  }
  if (earlier.st_uid != geteuid() || earlier.st_gid != getegid()) {
    if (fchown(descriptor, earlier.st_uid, earlier.st_gid) != 0)
      (void)fchown(descriptor, static_cast<uid_t>(-1), earlier.st_gid);
  }
  // After the owner: a change of owner clears the set-user-ID bits.
  (void)fchmod(descriptor, earlier.st_mode & 07777);
}

replacement_work replacing;

}  // namespace

table_storage::~table_storage() {
  discard();
  if (watching_) restore_file_size_signal();
}

bool table_storage::locate(const std::string& name) {
  discard();
  name_ = name;
  error_ = {};
  table_place place;
  const int error = find_place(name, place);
  target_ = place.target;
  stream_ = place.stream;
  return error == 0 || fail(error);
}

std::optional<std::uint64_t> table_storage::room() const {
  if (stream_) return std::nullopt;
  struct statvfs file_system {};
  if (statvfs(directory_of(target_).c_str(), &file_system) != 0) return std::nullopt;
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
  if (handle_ != invalid_file || target_.empty()) return false;
  int descriptor = -1;
  int error = 0;
  {
    // An ending signal meanwhile waits until the file it would have to
    // remove is registered.
    const ending_signals::held holding;
    if (!watching_) {
      watching_.emplace();
      ignore_file_size_signal();
    }
    if (!stream_) {
      descriptor = unnamed_file(directory_of(target_));
      if (descriptor < 0 && errno == EOPNOTSUPP) {
        std::string pattern = target_ + ".XXXXXX";
        descriptor = mkostemp(pattern.data(), O_CLOEXEC);
        if (descriptor >= 0) {
          temporary_ = pattern;
          ending_signals::remove_on_ending(invalid_file, temporary_.c_str());
        }
      }
      error = errno;
    }
  }
  if (stream_) {
    // As opening the name for writing would: a pipe waits for its reader,
    // and an interruption meanwhile has nothing to remove.
    descriptor = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    error = errno;
  }
  if (descriptor < 0) {
    if (error == ENOSPC && !stream_ && no_inodes_left(directory_of(target_)))
      return fail(error, file_failure::no_inodes);
    return fail(error);
  }
  handle_ = descriptor;
  struct stat earlier {};
  if (!stream_ && stat(target_.c_str(), &earlier) == 0)
    replacing.start(descriptor, target_, earlier.st_nlink);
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
  take_mode_of(descriptor, target_);
  // From the link to the rename the table has a name of its own: the
  // ending signals wait, or, caught by another thread, find the name.
  const ending_signals::held holding;
  if (temporary_.empty()) {
    const std::string from = descriptor_path(descriptor);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      temporary_ = target_ + random_suffix();
      ending_signals::remove_on_ending(invalid_file, temporary_.c_str());
      error = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0
                  ? 0
                  : errno;
    }
    if (error != 0) {
      temporary_.clear();
      ending_signals::remove_on_ending(invalid_file, nullptr);
      return fail(error);
    }
  }
  handle_ = invalid_file;
  // A file system that writes back late may report a failed write only
  // here.
  if (::close(descriptor) != 0) return fail(errno);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  ending_signals::remove_on_ending(invalid_file, nullptr);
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
    unlink(temporary_.c_str());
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
