// The table's file on POSIX systems: a temporary file made with mkstemp
// beside the table, renamed over it once complete. Ctrl-C and the other
// signals that end a run from the console find the temporary file through a
// fixed buffer, remove it and end the program by the same signal.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "table/table_storage.h"

namespace drag {
namespace {

// The temporary file of the table being written, for the signal handler to
// remove when Ctrl-C or a termination signal ends the run. One table at a
// time: the programs write one table per run.
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;
std::atomic<table_storage::interruption_hook> last_words{nullptr};

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[std::size(cleanup_signals)];
struct sigaction saved_file_size_action;

// Whichever thread the signal finds: the removal and the signal raised again
// end the whole process, the other threads with it.
extern "C" void remove_pending_and_die(int signal_number) {
  if (const auto hook = last_words.load()) hook();
  if (pending) unlink(pending_path);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

sigset_t cleanup_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : cleanup_signals) sigaddset(&set, signal_number);
  return set;
}

// Creates the temporary file from `pattern` and registers it for removal,
// with the cleanup signals held back in between, so that no signal can find
// the file created but not yet registered. A signal the caller ignores (a
// background job's Ctrl-C) stays ignored.
int create_watched(std::string& pattern) {
  const sigset_t held = cleanup_set();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &held, &previous);
  const int descriptor = mkstemp(pattern.data());
  const int error = errno;
  if (descriptor >= 0) {
    std::memcpy(pending_path, pattern.c_str(), pattern.size() + 1);
    pending = 1;
    struct sigaction action {};
    action.sa_handler = remove_pending_and_die;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(cleanup_signals); ++i) {
      sigaction(cleanup_signals[i], nullptr, &saved_actions[i]);
      if (saved_actions[i].sa_handler != SIG_IGN) sigaction(cleanup_signals[i], &action, nullptr);
    }
    // Past a file size limit, let write() fail with EFBIG and be reported
    // like any other failed write, rather than kill the process mid-table.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_file_size_action);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return descriptor;
}

void unwatch_signals() {
  if (!pending) return;
  for (std::size_t i = 0; i < std::size(cleanup_signals); ++i)
    sigaction(cleanup_signals[i], &saved_actions[i], nullptr);
  sigaction(SIGXFSZ, &saved_file_size_action, nullptr);
  pending = 0;
}

// The mode an ordinary new file gets: everyone may read and write it, less
// what the user's umask takes away (mkstemp alone would give 0600).
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

file_failure failure_of(int error) {
  switch (error) {
    case ENOSPC: return file_failure::disk_full;
    case EACCES:
    case EPERM: return file_failure::no_permission;
    case EROFS: return file_failure::read_only;
    case ENOENT:
    case ENOTDIR: return file_failure::no_directory;
    case EFBIG: return file_failure::too_large;
    case EDQUOT: return file_failure::quota_exceeded;
    case EIO: return file_failure::input_output;
    case ENAMETOOLONG: return file_failure::name_too_long;
    default: return file_failure::other;
  }
}

int descriptor_of(std::intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

bool table_storage::create(const std::string& name) {
  name_ = name;
  std::string pattern = name + ".XXXXXX";
  if (pattern.size() >= sizeof pending_path) return fail(ENAMETOOLONG);
  const int descriptor = create_watched(pattern);
  if (descriptor < 0) return fail(errno);
  handle_ = descriptor;
  temporary_ = pattern;
  return true;
}

bool table_storage::write(const char* data, std::size_t size) {
  if (handle_ < 0) return false;
  const char* const end = data + size;
  while (data < end) {
    const ssize_t written = ::write(descriptor_of(handle_), data, static_cast<std::size_t>(end - data));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    data += written;
  }
  return true;
}

bool table_storage::write(const std::string_view* pieces, std::size_t count) {
  if (handle_ < 0) return false;
  std::size_t done = 0;  // bytes of the first piece written
  while (count > 0) {
    iovec vectors[64];
    std::size_t taken = 0;
    for (; taken < count && taken < std::size(vectors); ++taken) {
      const std::size_t skip = taken == 0 ? done : 0;
      vectors[taken] = {const_cast<char*>(pieces[taken].data() + skip), pieces[taken].size() - skip};
    }
    const ssize_t written = ::writev(descriptor_of(handle_), vectors, static_cast<int>(taken));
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
  if (handle_ < 0) return false;
  if (fchmod(descriptor_of(handle_), new_file_mode()) != 0) return fail(errno);
  const int descriptor = descriptor_of(handle_);
  handle_ = -1;
  if (::close(descriptor) != 0) return fail(errno);
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) return fail(errno);
  temporary_.clear();
  unwatch_signals();
  return true;
}

void table_storage::discard() {
  if (handle_ >= 0) ::close(descriptor_of(handle_));
  handle_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  unwatch_signals();
}

// The system's words go with every kind, not only `other`: the messages
// still show them as the reason.
bool table_storage::fail(int system_error) {
  error_.kind = failure_of(system_error);
  error_.system_text = std::strerror(system_error);
  discard();
  return false;
}

std::optional<std::uint64_t> table_storage::room_for(const std::string& name) {
  const std::string::size_type slash = name.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  struct statvfs file_system {};
  if (statvfs(directory.c_str(), &file_system) != 0) return std::nullopt;
  std::uint64_t room = static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
  // Replacing a file frees its blocks unless another name still holds them.
  struct stat existing {};
  if (stat(name.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink == 1)
    room += static_cast<std::uint64_t>(existing.st_blocks) * 512;
  return room;
}

void table_storage::on_interruption(interruption_hook hook) { last_words.store(hook); }

// On this system a line feed is the line end.
const std::size_t table_storage::line_end_extra = 0;

}  // namespace drag
