// The table's file on POSIX systems.
//
// The new table is an unnamed file (O_TMPFILE) in the directory of the
// file it replaces: whatever ends the run, SIGKILL and a power cut
// included, nothing of it is left to remove. Once complete it is given a
// name of its own beside the table (linkat through /proc/self/fd, which
// ordinary users may do on every kernel that has O_TMPFILE) and renamed
// over the table. Where the file system has no unnamed files, the new
// table is a named file from the start, as it is between the link and the
// rename: every signal that would end the process removes it, then ends
// the process by the same signal.
//
// A symbolic link is followed to its end and the table replaces what it
// leads to; a pipe or a device gets the table straight, as it is written.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <system_error>
#include <thread>

#include "table/table_storage.h"

namespace drag {
namespace {

// The named file that an ending of the run would leave, for the signal
// handler to remove: the new table before the rename where it has a name.
// One table at a time: the programs write one table per run.
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;
std::atomic<table_storage::interruption_hook> last_words{nullptr};

// Every signal whose default action ends the process and that a handler
// can catch, the real-time signals aside (found at run time). SIGXFSZ is
// not among them: it is ignored while the table is written, so that a file
// size limit fails a write with EFBIG, which is then reported.
constexpr int fixed_ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The handling each signal had before, given back when the table is done
// and taken up again by the handler before it ends the process.
struct sigaction saved_actions[NSIG];
bool watched[NSIG];
bool watching = false;
struct sigaction saved_file_size_action;

// The faults that the processor raises: returning from the handler runs
// the faulting instruction again, which then meets the handling the signal
// had before (the default, or a sanitizer's report).
bool is_fault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
         signal_number == SIGFPE;
}

// Whichever thread the signal finds: the removal and the signal raised
// again under its earlier handling end the whole process, the other threads
// with it. Only async-signal-safe calls.
extern "C" void remove_pending_and_die(int signal_number, siginfo_t* info, void*) {
  if (const auto hook = last_words.load()) hook();
  if (pending) unlink(pending_path);
  sigaction(signal_number, &saved_actions[signal_number], nullptr);
  if (is_fault(signal_number) && info != nullptr && info->si_code > 0) return;
  raise(signal_number);
}

template <class Each>
void for_each_ending_signal(Each each) {
  for (const int signal_number : fixed_ending_signals) each(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    each(signal_number);
}

sigset_t ending_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_ending_signal([&set](int signal_number) { sigaddset(&set, signal_number); });
  return set;
}

// Holds the ending signals back from this thread while it lives: what the
// handler would find is then never half made.
class signals_held {
 public:
  signals_held() {
    const sigset_t held = ending_set();
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~signals_held() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;

 private:
  sigset_t previous_;
};

// Sets the handler on every ending signal the process does not ignore (a
// background job's Ctrl-C, nohup's hangup stay ignored), and ignores
// SIGXFSZ. With the signals held.
void watch_signals() {
  if (watching) return;
  struct sigaction action {};
  action.sa_sigaction = remove_pending_and_die;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  action.sa_mask = ending_set();
  for_each_ending_signal([&action](int signal_number) {
    sigaction(signal_number, nullptr, &saved_actions[signal_number]);
    watched[signal_number] = saved_actions[signal_number].sa_handler != SIG_IGN;
    if (watched[signal_number]) sigaction(signal_number, &action, nullptr);
  });
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &saved_file_size_action);
  watching = true;
}

void unwatch_signals() {
  if (!watching) return;
  for_each_ending_signal([](int signal_number) {
    if (watched[signal_number]) sigaction(signal_number, &saved_actions[signal_number], nullptr);
  });
  sigaction(SIGXFSZ, &saved_file_size_action, nullptr);
  watching = false;
}

// Registers a named file for the handler to remove (or, with nullptr, no
// longer). With the signals held in this thread; a handler running on
// another one meanwhile finds either no file or the whole name.
void set_pending(const std::string* path) {
  pending = 0;
  if (path == nullptr) return;
  std::memcpy(pending_path, path->c_str(), path->size() + 1);
  pending = 1;
}

// The mode an ordinary new file gets: everyone may read and write it, less
// what the user's umask takes away.
mode_t new_file_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

file_failure failure_of(int error) {
  switch (error) {
    case ENOSPC:
      return file_failure::disk_full;
    case EACCES:
    case EPERM:
      return file_failure::no_permission;
    case EROFS:
      return file_failure::read_only;
    case ENOENT:
    case ENOTDIR:
      return file_failure::no_directory;
    case EFBIG:
      return file_failure::too_large;
    case EDQUOT:
      return file_failure::quota_exceeded;
    case EIO:
      return file_failure::input_output;
    case ENAMETOOLONG:
      return file_failure::name_too_long;
    case EISDIR:
      return file_failure::is_directory;
    case ELOOP:
      return file_failure::link_loop;
    default:
      return file_failure::other;
  }
}

int descriptor_of(std::intptr_t handle) { return static_cast<int>(handle); }

// The directory part of a path, with its closing slash; empty for a bare
// name, which is in the working directory.
std::string directory_part(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string directory_of(const std::string& path) {
  const std::string part = directory_part(path);
  return part.empty() ? "." : part;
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
    char text[sizeof pending_path];
    const ssize_t length = readlink(target.c_str(), text, sizeof text);
    if (length < 0) return errno;
    if (length == 0) return ENOENT;
    if (static_cast<std::size_t>(length) == sizeof text) return ENAMETOOLONG;
    const std::string leads_to(text, static_cast<std::size_t>(length));
    target = leads_to[0] == '/' ? leads_to : directory_part(target) + leads_to;
  }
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

// Lets the earlier table go off the user's wait. When a rename takes the
// last name of a large file that nothing holds open, the kernel drops the
// file's cached pages and frees its blocks there and then, which takes
// longer than writing a table of that size (a third of a second for 900
// MB). A child process that holds the earlier table open takes that over:
// the rename only removes the name, and the file goes when the child lets
// go of it, once this process has ended. The child keeps nothing else:
// its standard input, output and error and every other descriptor are
// closed, it has left the working directory for / and its session for
// one of its own, and it waits on a pipe whose writing end only this
// process has, so that it learns of the end, however this process ends,
// as the end of the pipe. Only async-signal-safe calls after fork(), as
// other threads may have been running. Nothing is held where the system
// refuses any of it: the rename then lets go of the file itself.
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

// The work that replacing an earlier table brings, done beside the writing
// by a thread of its own. Replacing a 2.3 GB table took twice as long as
// writing it into an empty directory, for two reasons:
// - ext4 (and btrfs) start writing the new file back to disk when a rename
//   puts it over an existing one, so that a crash soon after leaves that
//   name with the old table or the new one, never with an empty file; for
//   a table of gigabytes that is finding blocks for all of it within the
//   rename (0.6 s at 2.3 GB).
// - The earlier table's pages stay in memory while the new table's are
//   added, and pages that have not been in use for a while cost the
//   kernel more to hand out than those just let go (on a virtual machine
//   the host may have taken them back): the writing itself took longer.
// So as each whole 8 MiB of the new table is written, the thread asks the
// kernel to start its writeback (sync_file_range without waiting), and to
// drop the same stretch of the earlier table from memory (its pages stay
// on disk, whole, should the run fail). The rename then finds next to
// nothing left to start, the memory the table takes stays flat, and the
// user's wait is about that of a run into an empty directory. The thread
// looks at the new file's size every 2 ms and never waits for the disk.
// Where it cannot be started, or the system refuses either request, the
// rename and the kernel do the work as before. One table at a time, as the
// pending name above.
class replacement_work {
 public:
  ~replacement_work() { stop(); }

  // `table`: the new table's descriptor, the caller's to close; `earlier`:
  // the earlier table's path, and `links` its names. An earlier table with
  // other names lives on after the rename: its pages stay.
  void start(int table, const std::string& earlier, nlink_t links) {
    stop();
    earlier_ =
        links == 1 ? open(earlier.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    stopping_.store(false);
    try {
      thread_ = std::thread([this, table] { run(table); });
    } catch (const std::system_error&) {
      close_earlier();
    }
  }

  // Before the new table is closed, renamed or removed.
  void stop() {
    if (thread_.joinable()) {
      stopping_.store(true);
      thread_.join();
    }
    close_earlier();
  }

 private:
  void run(int table) {
    constexpr off_t piece = 8 << 20;
    off_t done = 0;  // bytes of the new table seen to
    bool writing_back = true;
    while (!stopping_.load()) {
      struct stat status {};
      if (fstat(table, &status) != 0) return;
      const off_t whole = status.st_size / piece * piece;
      if (whole <= done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      if (writing_back)
        writing_back = sync_file_range(table, done, whole - done, SYNC_FILE_RANGE_WRITE) == 0;
      if (earlier_ >= 0) (void)posix_fadvise(earlier_, done, whole - done, POSIX_FADV_DONTNEED);
      done = whole;
    }
  }

  void close_earlier() {
    if (earlier_ >= 0) close(earlier_);
    earlier_ = -1;
  }

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int earlier_ = -1;
};

replacement_work replacing;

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

table_storage::~table_storage() {
  discard();
  unwatch_signals();
}

bool table_storage::locate(const std::string& name) {
  discard();
  name_ = name;
  error_ = {};
  if (const int error = follow_links(name, target_)) return fail(error);
  // Room for the names the handler may have to remove.
  if (target_.size() + 8 >= sizeof pending_path) return fail(ENAMETOOLONG);
  struct stat status {};
  stream_ = false;
  // A directory removed while it is still the working directory, where a
  // file can be neither created nor named.
  if (stat(directory_of(target_).c_str(), &status) == 0 && status.st_nlink == 0)
    return fail(ENOENT);
  if (stat(target_.c_str(), &status) != 0) return true;  // created as new
  if (S_ISDIR(status.st_mode)) return fail(EISDIR);
  if (!S_ISREG(status.st_mode)) {
    stream_ = true;
    return true;
  }
  // What the kernel would say to opening it for writing: the user's rights
  // (access control lists included), a read-only file system, an immutable
  // file.
  if (faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return fail(errno);
  // The new table takes the earlier one's place by a rename, which some
  // files that may be written refuse: found now, rather than once the whole
  // table is written.
  if (!may_be_replaced(target_, status)) return fail(EPERM);
  return true;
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
  if (handle_ >= 0 || target_.empty()) return false;
  int descriptor = -1;
  int error = 0;
  if (stream_) {
    {
      signals_held held;
      watch_signals();
    }
    // As opening the name for writing would: a pipe waits for its reader,
    // and an interruption meanwhile has nothing to remove.
    descriptor = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    error = errno;
  } else {
    // An ending signal meanwhile waits until the file it would have to
    // remove is registered.
    signals_held held;
    watch_signals();
    descriptor = unnamed_file(directory_of(target_));
    if (descriptor < 0 && errno == EOPNOTSUPP) {
      std::string pattern = target_ + ".XXXXXX";
      descriptor = mkostemp(pattern.data(), O_CLOEXEC);
      if (descriptor >= 0) {
        temporary_ = pattern;
        set_pending(&temporary_);
      }
    }
    error = errno;
  }
  if (descriptor < 0) return fail(error);
  handle_ = descriptor;
  struct stat earlier {};
  if (!stream_ && stat(target_.c_str(), &earlier) == 0)
    replacing.start(descriptor, target_, earlier.st_nlink);
  return true;
}

bool table_storage::write(const char* data, std::size_t size) {
  if (handle_ < 0) return false;
  const char* const end = data + size;
  while (data < end) {
    const ssize_t written =
        ::write(descriptor_of(handle_), data, static_cast<std::size_t>(end - data));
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
      vectors[taken] = {const_cast<char*>(pieces[taken].data() + skip),
                        pieces[taken].size() - skip};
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
  const int descriptor = descriptor_of(handle_);
  if (stream_) {
    handle_ = -1;
    return ::close(descriptor) == 0 || fail(errno);
  }
  replacing.stop();
  take_mode_of(descriptor, target_);
  // From the link to the rename the table has a name of its own: the
  // ending signals wait, or, caught by another thread, find the name.
  signals_held held;
  // Before the link, so that no SIGKILL, which nothing holds back, finds
  // the named file while the child is made.
  hold_earlier_table(target_);
  if (temporary_.empty()) {
    const std::string from = descriptor_path(descriptor);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      temporary_ = target_ + random_suffix();
      set_pending(&temporary_);
      error = linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0
                  ? 0
                  : errno;
    }
    if (error != 0) {
      temporary_.clear();
      set_pending(nullptr);
      return fail(error);
    }
  }
  handle_ = -1;
  // A file system that writes back late may report a failed write only
  // here.
  if (::close(descriptor) != 0) return fail(errno);
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
  set_pending(nullptr);
  temporary_.clear();
  // The new table is in place: an ending signal that came while it was
  // put there finds the run complete, and the program ends as a complete
  // run does, rather than by a signal that says the earlier table was
  // kept.
  const sigset_t ending = ending_set();
  const timespec no_wait{};
  while (sigtimedwait(&ending, nullptr, &no_wait) > 0) {
  }
  return true;
}

void table_storage::discard() {
  replacing.stop();
  if (handle_ >= 0) ::close(descriptor_of(handle_));
  handle_ = -1;
  if (!temporary_.empty()) {
    signals_held held;
    unlink(temporary_.c_str());
    set_pending(nullptr);
    temporary_.clear();
  }
}

// The system's words go with every kind, not only `other`: the messages
// still show them as the reason.
bool table_storage::fail(int system_error) {
  error_.kind = failure_of(system_error);
  error_.system_text = std::strerror(system_error);
  discard();
  return false;
}

void table_storage::on_interruption(interruption_hook hook) { last_words.store(hook); }

// On this system a line feed is the line end.
const std::size_t table_storage::line_end_extra = 0;

}  // namespace drag
