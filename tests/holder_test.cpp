// The earlier table let go off the user's wait: when the new table is
// renamed over a large earlier one, a child process holds the earlier one
// open, so that the rename does not wait for its pages to be dropped, and
// lets it go once the program has ended. The child keeps nothing else (no
// standard streams, no working directory, a session of its own) and is gone
// soon after the program, however the program ends.
//
// The program is traced so that it stops on its way out, its descriptors
// still open: the child can then be looked at while it holds the table.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

namespace {

using testing_support::read_file;
using testing_support::scratch_directory;
using testing_support::write_file;
namespace fs = std::filesystem;

const std::string verlet = DRAG_VERLET_PROGRAM;

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    // pid (command) state ppid ...: the command may hold blanks.
    const std::size_t after = stat.rfind(')');
    if (after == std::string::npos) continue;
    std::istringstream fields(stat.substr(after + 2));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

// The session of a process: the sixth field of its stat.
pid_t session_of(pid_t process) {
  const std::string stat = read_file("/proc/" + std::to_string(process) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  char state = 0;
  pid_t ppid = 0, group = 0, session = 0;
  fields >> state >> ppid >> group >> session;
  return session;
}

enum class ending { exits, killed };

// What was seen of the program's children as it stopped on its way out.
struct seen_at_exit {
  bool traced = false;  // the program could be traced and stopped
  std::vector<pid_t> children;
  std::string cwd;                       // of the one child
  std::vector<std::string> descriptors;  // what its descriptors lead to
  std::vector<ino_t> inodes;             // of the files they are
  pid_t session = 0;
  pid_t pid = 0;
};

// Makes close_range fail with ENOSYS in this process and what it starts, as
// on a kernel before 5.9 or in a sandbox that refuses it.
bool refuse_close_range() {
#ifdef __NR_close_range
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#else
  return false;
#endif
}

// Runs drag-verlet in `directory` with `input`, stopped as it ends (traced
// with PTRACE_O_TRACEEXIT), then lets it end or kills it. With
// `without_close_range`, close_range fails in it.
seen_at_exit run_to_its_end(const fs::path& directory, const std::string& input, ending how,
                            bool without_close_range = false) {
  seen_at_exit seen;
  const pid_t program = testing_support::start_traced(verlet, directory, input, [=] {
    if (without_close_range && !refuse_close_range()) _exit(125);
  });
  int status = 0;
  waitpid(program, &status, 0);  // stopped at its exec, or not traced at all
  if (WIFSTOPPED(status)) {
    seen.traced = true;
    ptrace(PTRACE_SETOPTIONS, program, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, program, nullptr, nullptr);
    for (;;) {
      waitpid(program, &status, 0);
      if (!WIFSTOPPED(status)) break;
      if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        seen.children = children_of(program);
        if (seen.children.size() == 1) {
          const pid_t child = seen.pid = seen.children[0];
          const fs::path proc = "/proc/" + std::to_string(child);
          seen.cwd = fs::read_symlink(proc / "cwd").string();
          seen.session = session_of(child);
          for (const auto& fd : fs::directory_iterator(proc / "fd")) {
            seen.descriptors.push_back(fs::read_symlink(fd.path()).string());
            struct stat file {};
            stat(fd.path().c_str(), &file);
            seen.inodes.push_back(file.st_ino);
          }
        }
        if (how == ending::killed) kill(program, SIGKILL);
        ptrace(PTRACE_CONT, program, nullptr, nullptr);
        continue;
      }
      // Any other stop is a signal for the program: passed on.
      ptrace(PTRACE_CONT, program, nullptr,
             reinterpret_cast<void*>(static_cast<long>(WSTOPSIG(status))));
    }
  }
  return seen;
}

// Whether `child`, ours now that its parent has ended (this process is a
// subreaper), ends within `seconds`.
bool ends_within(pid_t child, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, nullptr, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(EarlierTable, AChildHoldsItUntilTheProgramEndsAndKeepsNothingElse) {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0)
    GTEST_SKIP() << "this test cannot take in the program's child (PR_SET_CHILD_SUBREAPER "
                    "refused, as QEMU's user mode refuses it)";
  const struct {
    ending how;
    bool without_close_range;
    const char* what;
  } cases[] = {
      {ending::exits, false, "the program exits"},
      {ending::killed, false, "the program is killed at its end"},
      // The descriptors are then closed one at a time: a child that kept the
      // pipe's writing end would wait for ever.
      {ending::exits, true, "close_range refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    // An earlier table of 20 MB.
    const std::string earlier(20 << 20, '7');
    write_file(directory / "Zapis.txt", earlier);
    struct stat earlier_file {};
    ASSERT_EQ(stat((directory / "Zapis.txt").c_str(), &earlier_file), 0);
    const seen_at_exit seen =
        run_to_its_end(directory.path(), "10 45 1e-5\n", c.how, c.without_close_range);
    if (!seen.traced) GTEST_SKIP() << "the program cannot be traced here (ptrace refused)";
    // At its end: the new table in place, and one child holding the
    // earlier one, whose name is gone, and a pipe from the program.
    EXPECT_EQ(fs::file_size(directory / "Zapis.txt"), 8947202u);
    ASSERT_EQ(seen.children.size(), 1u);
    EXPECT_EQ(seen.cwd, "/");
    EXPECT_EQ(seen.session, seen.pid) << "a session of its own";
    ASSERT_EQ(seen.descriptors.size(), 2u) << "only the table and the pipe, no standard streams";
    int tables = 0, pipes = 0;
    for (std::size_t i = 0; i < seen.descriptors.size(); ++i) {
      if (seen.descriptors[i].rfind("pipe:", 0) == 0) ++pipes;
      if (seen.descriptors[i] == (directory / "Zapis.txt").string() + " (deleted)" &&
          seen.inodes[i] == earlier_file.st_ino)
        ++tables;
    }
    EXPECT_EQ(tables, 1) << seen.descriptors[0] << ", " << seen.descriptors[1];
    EXPECT_EQ(pipes, 1);
    // Gone soon after the program, which it outlives only to let the
    // table go.
    EXPECT_TRUE(ends_within(seen.pid, 5));
    EXPECT_EQ(directory.listing(), "Zapis.txt");
  }
}

// A small earlier table costs the rename little to let go of: no child.
TEST(EarlierTable, ASmallOneIsLetGoByTheRenameItself) {
  scratch_directory directory;
  write_file(directory / "Zapis.txt", std::string(1 << 20, '7'));
  const seen_at_exit seen = run_to_its_end(directory.path(), "10 45 1e-5\n", ending::exits);
  if (!seen.traced) GTEST_SKIP() << "the program cannot be traced here (ptrace refused)";
  EXPECT_TRUE(seen.children.empty());
  EXPECT_EQ(fs::file_size(directory / "Zapis.txt"), 8947202u);
}

}  // namespace
