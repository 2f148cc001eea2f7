#include "table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "messages.h"

namespace drag {
namespace {

constexpr std::size_t buffer_size = std::size_t{1} << 20;

// The temporary file of the table being written, for the signal handler to
// remove when Ctrl-C or a termination signal ends the run. One table at a
// time: the programs write one table per run.
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[std::size(cleanup_signals)];
struct sigaction saved_file_size_action;

extern "C" void remove_pending_and_die(int signal_number) {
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

}  // namespace

table_file::~table_file() { discard(); }

bool table_file::open(const char* name) {
  name_ = name;
  std::string pattern = name_ + ".XXXXXX";
  if (pattern.size() >= sizeof pending_path) return fail(text::cannot_create, ENAMETOOLONG);
  descriptor_ = create_watched(pattern);
  if (descriptor_ < 0) return fail(text::cannot_create, errno);
  temporary_ = pattern;
  buffer_.reset(new char[buffer_size]);
  cursor_ = buffer_.get();
  limit_ = cursor_ + buffer_size;
  return true;
}

bool table_file::flush() {
  if (descriptor_ < 0) return false;
  const char* p = buffer_.get();
  while (p < cursor_) {
    const ssize_t written = ::write(descriptor_, p, static_cast<std::size_t>(cursor_ - p));
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(text::cannot_write, errno);
    }
    p += written;
  }
  cursor_ = buffer_.get();
  return true;
}

bool table_file::commit() {
  if (!flush()) return false;
  if (fchmod(descriptor_, new_file_mode()) != 0) return fail(text::cannot_write, errno);
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) return fail(text::cannot_write, errno);
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) return fail(text::cannot_write, errno);
  temporary_.clear();
  unwatch_signals();
  return true;
}

bool table_file::fail(const char* what, int error) {
  std::cerr << what << name_ << ": " << std::strerror(error) << '\n';
  discard();
  return false;
}

void table_file::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  unwatch_signals();
}

}  // namespace drag
