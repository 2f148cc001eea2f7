// Every way a run can end, at any row, leaves the directory as it was: the
// earlier table whole and nothing beside it. The new table has no name
// while it is written, so that even SIGKILL leaves nothing; where the file
// system has no unnamed files (made so here by preloading a library that
// refuses them), it has a name, and each signal that ends the program
// removes it first. Either way the program ends by the signal that came,
// as its parent sees it.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "ordinary_user.h"
#include "program_fixture.h"

namespace {

using namespace program_fixture;
using testing_support::bytes_written_by;
using testing_support::ordinary_user;

// Who runs the program: the test's own user, or an ordinary one (nobody)
// when the test runs as root and may become them.
struct run_as {
  const char* name;
  bool ordinary;
};
constexpr run_as users[] = {{"the test's user", false}, {"nobody", true}};

// In the child: no core file to leave behind, and the ordinary user's
// identity where asked for.
std::function<void()> start_as(bool ordinary, const ordinary_user& user) {
  return [ordinary, user] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (ordinary) user.become();
  };
}

// A directory with an earlier table in it, both the user's own.
void prepare(const scratch_directory& directory, bool ordinary, const ordinary_user& user) {
  write_file(directory / "Zapis.txt", earlier_table);
  if (!ordinary) return;
  ASSERT_TRUE(user.give(directory.path().c_str()));
  ASSERT_TRUE(user.give((directory / "Zapis.txt").c_str()));
}

// Where a run's new table goes: unnamed, or a named file beside the table
// where the file system gives no unnamed ones.
enum class new_table { unnamed, named };

std::vector<std::string> environment_for(new_table kind) {
  if (kind == new_table::unnamed) return {};
  // A sanitized program wants its runtime first among the libraries; the
  // preloaded one is put before it.
  return {"LD_PRELOAD=" DRAG_NO_UNNAMED_FILES, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

bool has_other_names(const std::filesystem::path& directory) {
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    if (entry.path().filename() != "Zapis.txt") return true;
  return false;
}

struct signal_case {
  int number;
  const char* name;
};

const signal_case endings[] = {
    {SIGINT, "SIGINT"},       {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},       {SIGQUIT, "SIGQUIT"},
    {SIGPIPE, "SIGPIPE"},     {SIGXCPU, "SIGXCPU"}, {SIGALRM, "SIGALRM"},     {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"},     {SIGABRT, "SIGABRT"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGSEGV, "SIGSEGV"},     {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},       {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"},     {SIGSYS, "SIGSYS"},   {SIGIO, "SIGIO"},         {SIGPWR, "SIGPWR"},
    {SIGSTKFLT, "SIGSTKFLT"}, {0, "SIGRTMIN"},      {1, "SIGRTMAX"},          {SIGKILL, "SIGKILL"},
    {SIGXFSZ, "SIGXFSZ"},  // sent, not the file size limit's own
};

// A sanitizer's runtime handles the faults itself (it reports them and
// exits with a status of its own); the program hands them on to it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitizer_takes_faults = true;
#else
constexpr bool sanitizer_takes_faults = false;
#endif
// ThreadSanitizer's runtime holds a signal back while a call it does not
// know to block is under way, and writes a file of its own as it starts.
#if defined(__SANITIZE_THREAD__)
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif

bool is_fault(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
         signal_number == SIGILL;
}

int number_of(const signal_case& s) {
  if (std::strcmp(s.name, "SIGRTMIN") == 0) return SIGRTMIN;
  if (std::strcmp(s.name, "SIGRTMAX") == 0) return SIGRTMAX;
  return s.number;
}

// Each signal sent once the program has written a random part of its
// first 16 MB (a random row, within the table of 89 or 234 MB that step
// 1e-6 gives), to both programs, as the test's user and as an ordinary
// one, with the new table unnamed and named.
TEST(Endings, EverySignalLeavesTheEarlierTableAndNothingElse) {
#ifdef DRAG_TESTS_UNDER_EMULATOR
  GTEST_SKIP() << "under an emulator the signals reach the program through it (QEMU), and the "
                  "runs of 1.4 million rows outlast the test's time";
#endif
  const ordinary_user nobody;
  std::mt19937 random(17);
  int skipped_users = 0;
  for (const new_table kind : {new_table::unnamed, new_table::named}) {
    for (const run_as& user : users) {
      if (user.ordinary && !nobody.found()) {
        ++skipped_users;
        continue;
      }
      for (const std::string& program : {verlet, compare}) {
        for (const signal_case& ending : endings) {
          const int signal_number = number_of(ending);
          // A named file is what SIGKILL, which no handler sees, leaves.
          if (kind == new_table::named && signal_number == SIGKILL) continue;
          // ThreadSanitizer takes a fault for its own report at once, even
          // one sent by kill() that lands while its runtime is inside its
          // own bookkeeping, where the report's unwinding then waits for
          // ever on a lock the interrupted code holds. The other builds
          // show what the program does with them.
          if (thread_sanitizer && is_fault(signal_number)) continue;
          const char* kind_name = kind == new_table::unnamed ? "unnamed" : "named";
          SCOPED_TRACE(program + ", " + ending.name + ", " + user.name + ", " + kind_name);
          scratch_directory directory;
          prepare(directory, user.ordinary, nobody);
          const long long row_bytes = std::uniform_int_distribution<long long>(0, 16 << 20)(random);
          bool named_seen = false, sent = false;
          run_options options;
          options.environment = environment_for(kind);
          options.before_start = start_as(user.ordinary, nobody);
          options.while_running = [&](pid_t child, const std::filesystem::path& where) {
            for (int i = 0; i < 20000; ++i) {
              named_seen = named_seen || has_other_names(where);
              const long long written = bytes_written_by(child);
              if (written < 0) return;  // ended by itself: the check below says so
              if (written >= row_bytes && (kind == new_table::unnamed || named_seen)) break;
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            sent = kill(child, signal_number) == 0;
          };
          const auto result = run_program(program, directory.path(), "10 45 1e-6\n", options);
          EXPECT_TRUE(sent);
          if (sanitizer_takes_faults && is_fault(signal_number) && result.signal_number == 0)
            EXPECT_NE(result.status, 0) << "the sanitizer's report ends the run";
          else
            EXPECT_EQ(result.signal_number, signal_number) << "status " << result.status;
          EXPECT_EQ(directory.listing(), "Zapis.txt");
          EXPECT_EQ(read_file(directory / "Zapis.txt"), earlier_table);
          if (kind == new_table::unnamed)
            EXPECT_FALSE(named_seen) << "the new table had a name while it was written";
          else
            EXPECT_TRUE(named_seen) << "the new table was not the named one";
        }
      }
    }
  }
  if (skipped_users > 0) GTEST_SKIP() << "the runs as an ordinary user: " << nobody.missing;
}

// Ctrl-C while the program waits for a FIFO's reader ends it at once, the
// FIFO as it was.
TEST(Endings, AnInterruptionWhileAPipeWaitsForItsReader) {
  if (thread_sanitizer)
    GTEST_SKIP() << "ThreadSanitizer holds the signal back until the open() of the pipe returns";
  scratch_directory directory;
  const auto fifo = directory / "Zapis.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  run_options options;
  bool waited_for_reader = false;
  options.while_running = [&](pid_t child, const std::filesystem::path&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child, SIGINT);
    siginfo_t ended{};
    for (int i = 0; i < 500 && ended.si_pid != child; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT | WNOHANG);
    }
    // Still waiting: a reader lets it go on, so that the test ends.
    waited_for_reader = ended.si_pid != child;
    if (waited_for_reader) read_file(fifo);
  };
  const auto result = run_program(verlet, directory.path(), "10 45 0.1\n", options);
  EXPECT_FALSE(waited_for_reader) << "Ctrl-C was held back";
  EXPECT_EQ(result.signal_number, SIGINT);
  EXPECT_EQ(directory.listing(), "Zapis.txt");
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

// The CPU time limit (ulimit -t) ends the run by SIGXCPU from the kernel
// itself, on any thread.
TEST(Endings, TheCpuTimeLimitLeavesTheEarlierTable) {
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    scratch_directory directory;
    write_file(directory / "Zapis.txt", earlier_table);
    run_options limited;
    limited.before_start = [] {
      start_as(false, {})();
      const rlimit one_second{1, 10};
      setrlimit(RLIMIT_CPU, &one_second);
    };
    // Step 1e-7: a table of 0.9 or 2.3 GB, far from done after a second.
    const auto result = run_program(program, directory.path(), "10 45 1e-7\n", limited);
    EXPECT_EQ(result.signal_number, SIGXCPU) << "status " << result.status;
    EXPECT_EQ(directory.listing(), "Zapis.txt");
    EXPECT_EQ(read_file(directory / "Zapis.txt"), earlier_table);
  }
}

// A file size limit of nothing, with standard error a file that the limit
// holds too: the table cannot be written, nor the message that says so,
// but the program ends with its own status rather than killed by SIGXFSZ.
TEST(Endings, AFileSizeLimitOfNothingEndsWithTheProgramsStatus) {
  if (thread_sanitizer)
    GTEST_SKIP() << "ThreadSanitizer's runtime writes a file as it starts, which the limit stops";
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    scratch_directory directory;
    write_file(directory / "Zapis.txt", earlier_table);
    run_options limited;
    limited.file_size_limit = 0;
    // The prompts to a device, which no file size limit holds.
    limited.before_start = [] {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
    };
    const auto result = run_program(program, directory.path(), "10 45 0.1\n", limited);
    EXPECT_EQ(result.signal_number, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(directory.listing(), "Zapis.txt");
    EXPECT_EQ(read_file(directory / "Zapis.txt"), earlier_table);
  }
}

}  // namespace

namespace {

// Runs drag-verlet in `directory` with `input` traced, stopped at the
// rename that puts its table in place; sends it `signal_number` there and
// lets it go on. Its wait status; -1 where it cannot be traced or never
// renames.
int signalled_at_its_rename(const std::string& directory, const std::string& input,
                            int signal_number) {
  return testing_support::run_stopped_at(verlet, directory, input,
                                         {
#ifdef SYS_rename  // arm64 has only the renameat calls
                                             SYS_rename,
#endif
                                             SYS_renameat, SYS_renameat2},
                                         [=](pid_t program) { kill(program, signal_number); });
}

}  // namespace

// A signal that comes while the finished table is put in place finds the
// run complete: the new table is there, and the program ends as a run that
// succeeded, not by the signal, which would say the earlier table was kept.
TEST(Endings, ASignalWhileTheTableIsPutInPlaceFindsTheRunComplete) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    scratch_directory directory;
    write_file(directory / "Zapis.txt", earlier_table);
    const int status =
        signalled_at_its_rename(directory.path().string(), "10 45 1e-5\n", signal_number);
    if (status == -1)
      GTEST_SKIP() << "the program cannot be traced to its rename here (ptrace refused, or not "
                      "x86-64, whose registers the test reads)";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(std::filesystem::file_size(directory / "Zapis.txt"), 8947202u);
    EXPECT_EQ(directory.listing(), "Zapis.txt");
  }
}
