// The earlier table's holder on Linux: a child made by fork(), which
// closes every descriptor but two (close_range, or one at a time from
// what /proc/self/fd lists).
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "table/earlier_table_holder.h"

namespace drag {
namespace {

// The highest descriptor open in this process: from /proc where it can be
// read, else the most the process may have.
int highest_descriptor() {
  int highest = -1;
  if (DIR* open_ones = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(open_ones))
      if (entry->d_name[0] != '.') highest = std::max(highest, std::atoi(entry->d_name));
    closedir(open_ones);
    return highest;
  }
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
    return static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, 1 << 20)) - 1;
  return (1 << 20) - 1;
}

// Files the holder below keeps back: smaller ones cost the rename little
// to let go of.
constexpr off_t held_from = 16 << 20;

}  // namespace

// The child keeps nothing else: its standard input, output and error and
// every other descriptor are closed, it has left the working directory for
// / and its session for one of its own, and it waits on a pipe whose
// writing end only this process has, so that it learns of the end, however
// this process ends, as the end of the pipe. Only async-signal-safe calls
// after fork(), as other threads may have been running.
void hold_earlier_table(const std::string& target) {
  struct stat earlier {};
  if (lstat(target.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode) || earlier.st_nlink != 1 ||
      earlier.st_size < held_from)
    return;
  const int held = open(target.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (held < 0) return;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    close(held);
    return;
  }
  const int highest = highest_descriptor();
  const pid_t child = fork();
  if (child == 0) {
    const int end_of_run = ends[0];
    // The writing end first: while the child has it, the pipe never ends.
    close(ends[1]);
    setsid();
    if (chdir("/") != 0) _exit(1);
    // Every signal as the system has it by default, SIGXFSZ included.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
      if (signal_number != SIGKILL && signal_number != SIGSTOP)
        sigaction(signal_number, &fallback, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const unsigned low = static_cast<unsigned>(std::min(held, end_of_run));
    const unsigned high = static_cast<unsigned>(std::max(held, end_of_run));
    const bool closed = (low == 0 || close_range(0, low - 1, 0) == 0) &&
                        (high <= low + 1 || close_range(low + 1, high - 1, 0) == 0) &&
                        close_range(high + 1, ~0u, 0) == 0;
    // A kernel before close_range (5.9), or a sandbox that refuses it: one
    // at a time.
    for (int descriptor = 0; !closed && descriptor <= highest; ++descriptor)
      if (descriptor != held && descriptor != end_of_run) close(descriptor);
    char byte;
    for (;;) {
      const ssize_t got = read(end_of_run, &byte, 1);
      if (got == 0 || (got < 0 && errno != EINTR)) break;
    }
    close(held);
    _exit(0);
  }
  // The writing end stays open until this process ends, or until it holds
  // the table of a later commit: the child has the file, or, where it could
  // not be made, the rename lets go of it.
  close(ends[0]);
  close(held);
  if (child < 0) {
    close(ends[1]);
    return;
  }
  static int holding = -1;
  if (holding >= 0) close(holding);
  holding = ends[1];
}

}  // namespace drag
