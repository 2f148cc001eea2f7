// The ending signals on POSIX systems: every signal whose default action
// ends the process and that a handler can catch. The handler, on whichever
// thread the signal finds, says the program's last words, removes the
// registered file, gives the signal its earlier handling back and raises
// it again, which ends the whole process, the other threads with it.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include "table/ending_signals.h"

namespace drag::ending_signals {
namespace {

// The named file that an ending would leave, for the handler to remove.
// One at a time: the programs write one table per run.
char pending_name[longest_name + 1];
int pending_directory = AT_FDCWD;
volatile std::sig_atomic_t pending = 0;
std::atomic<last_words> said_last{nullptr};

// The real-time signals are found at run time. SIGXFSZ is among these as
// the signal someone sends: the one the kernel raises for a file size limit
// is let go by the handler, and the write that met the limit fails with
// EFBIG, for whoever writes the file to report.
constexpr int fixed_ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGXFSZ,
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

// The handling each signal had before, given back when the last watch
// goes and taken up again by the handler before it ends the process.
struct sigaction saved_actions[NSIG];
bool watched[NSIG];
int watches = 0;

// The faults that the processor raises: returning from the handler runs
// the faulting instruction again, which then meets the handling the signal
// had before (the default, or a sanitizer's report).
bool is_fault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGILL ||
         signal_number == SIGFPE;
}

// Only async-signal-safe calls.
extern "C" void remove_pending_and_die(int signal_number, siginfo_t* info, void*) {
  // The kernel raises a file size limit's SIGXFSZ as if the process had
  // sent it to itself.
  if (signal_number == SIGXFSZ && info != nullptr &&
      (info->si_code == SI_KERNEL || (info->si_code == SI_USER && info->si_pid == getpid())))
    return;
  if (const auto words = said_last.load()) words();
  if (pending) unlinkat(pending_directory, pending_name, 0);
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

// This thread's holds: how deep, and the mask the outermost found.
thread_local int holds = 0;
thread_local sigset_t mask_before_holds;

}  // namespace

void set_last_words(last_words words) { said_last.store(words); }

// The handler on every ending signal the process does not ignore, set with
// the signals held.
watch::watch() {
  const held holding;
  if (watches++ > 0) return;
  struct sigaction action {};
  action.sa_sigaction = remove_pending_and_die;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  action.sa_mask = ending_set();
  for_each_ending_signal([&action](int signal_number) {
    sigaction(signal_number, nullptr, &saved_actions[signal_number]);
    watched[signal_number] = saved_actions[signal_number].sa_handler != SIG_IGN;
    if (watched[signal_number]) sigaction(signal_number, &action, nullptr);
  });
}

watch::~watch() {
  if (--watches > 0) return;
  for_each_ending_signal([](int signal_number) {
    if (watched[signal_number]) sigaction(signal_number, &saved_actions[signal_number], nullptr);
  });
}

held::held() {
  if (holds++ > 0) return;
  const sigset_t ending = ending_set();
  pthread_sigmask(SIG_BLOCK, &ending, &mask_before_holds);
}

held::~held() {
  if (--holds == 0) pthread_sigmask(SIG_SETMASK, &mask_before_holds, nullptr);
}

bool remove_on_ending(native_file directory, const char* name) {
  pending = 0;
  if (name == nullptr) return true;
  const std::size_t length = std::strlen(name);
  if (length > longest_name) return false;
  std::memcpy(pending_name, name, length + 1);
  pending_directory = directory == invalid_file ? AT_FDCWD : directory;
  pending = 1;
  return true;
}

void forget_held_endings() {
  const sigset_t ending = ending_set();
  const timespec no_wait{};
  while (sigtimedwait(&ending, nullptr, &no_wait) > 0) {
  }
}

}  // namespace drag::ending_signals
