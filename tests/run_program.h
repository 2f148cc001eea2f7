// Runs a built program as a user would: in a directory of its own, with the
// given bytes on standard input, and collects what it wrote.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory under the system's temporary directory, removed after.
class scratch_directory {
 public:
  scratch_directory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "drag-tables-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~scratch_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }
  // Names of everything in the directory, sorted, separated by blanks.
  std::string listing() const {
    std::string names;
    std::vector<std::string> sorted;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      sorted.push_back(entry.path().filename().string());
    std::sort(sorted.begin(), sorted.end());
    for (const auto& name : sorted) names += (names.empty() ? "" : " ") + name;
    return names;
  }

 private:
  std::filesystem::path path_;
};

struct run_result {
  std::string out;
  std::string err;
  int status = -1;        // exit status, or -1 when a signal ended it
  int signal_number = 0;  // the signal that ended it
};

// Sets the variables given as NAME=value and unsets those given as NAME=.
// In the child, before it starts the program.
inline void set_environment(const std::vector<std::string>& environment) {
  for (const std::string& variable : environment) {
    const std::size_t equals = variable.find('=');
    const std::string name = variable.substr(0, equals);
    const std::string value = variable.substr(equals + 1);
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
}

// The locale variables all unset, then those given: the locale a program
// sees whatever the test's own environment holds.
inline std::vector<std::string> locale_environment(std::vector<std::string> variables) {
  variables.insert(variables.begin(), {"LC_ALL=", "LC_CTYPE=", "LANG=", "LOCPATH="});
  return variables;
}

struct run_options {
  long file_size_limit = -1;            // RLIMIT_FSIZE in bytes, or none
  long address_space_limit = -1;        // RLIMIT_AS in bytes, or none
  bool remove_directory_first = false;  // run in a directory that no longer exists
  bool ignore_interrupt = false;        // start with SIGINT ignored, as a background job is
  // Called in the parent while the program runs, with its process id.
  std::function<void(pid_t, const std::filesystem::path&)> while_running;
  std::vector<std::string> environment;  // as set_environment takes it
  std::vector<std::string> arguments;    // after the program's name
  // Called in the child just before the program starts, in its working
  // directory: to drop privileges, set a limit, ...
  std::function<void()> before_start;
};

// The bytes a running process has written so far, to files, pipes and
// terminals alike (the wchar of /proc/PID/io); -1 once it cannot be read.
inline long long bytes_written_by(pid_t process) {
  std::ifstream io("/proc/" + std::to_string(process) + "/io");
  for (std::string field; io >> field;) {
    long long value = 0;
    if (!(io >> value)) break;
    if (field == "wchar:") return value;
  }
  return -1;
}

// Starts `program` in `directory` with `input` on standard input and its
// output dropped, traced by this process (PTRACE_TRACEME), `in_child` run
// in the child first: it stops at its exec, or, where tracing is refused,
// ends with status 124. Its pid; the caller waits for it.
inline pid_t start_traced(const std::string& program, const std::filesystem::path& directory,
                          const std::string& input, const std::function<void()>& in_child = {}) {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // LeakSanitizer's check at the exit cannot run in a traced process.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (in_child) in_child();
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(124);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  // A few bytes: the pipe holds them before the program reads; a program
  // that never reads them is what the caller's waits then see.
  if (child > 0) {
    const ssize_t put = write(in[1], input.data(), input.size());
    (void)put;
  }
  close(in[1]);
  return child;
}

// Runs `program` as start_traced does and calls `at` once, with its pid, as
// it enters the first system call it makes of those `numbers` name (SYS_...).
// Its wait status; -1 where it cannot be traced or never makes one of them.
inline int run_stopped_at(const std::string& program, const std::filesystem::path& directory,
                          const std::string& input, std::initializer_list<long> numbers,
                          const std::function<void(pid_t)>& at) {
#ifndef __x86_64__
  // The system call is read from the x86-64 registers.
  (void)program, (void)directory, (void)input, (void)numbers, (void)at;
  return -1;
#else
  const pid_t traced = start_traced(program, directory, input);
  int status = 0;
  waitpid(traced, &status, 0);
  if (!WIFSTOPPED(status)) {
    waitpid(traced, &status, 0);
    return -1;
  }
  bool met = false;
  ptrace(PTRACE_SETOPTIONS, traced, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  ptrace(PTRACE_SYSCALL, traced, nullptr, nullptr);
  for (;;) {
    waitpid(traced, &status, 0);
    if (!WIFSTOPPED(status)) break;
    long pass_on = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      user_regs_struct registers{};
      ptrace(PTRACE_GETREGS, traced, nullptr, &registers);
      const long number = static_cast<long>(registers.orig_rax);
      if (!met && std::find(numbers.begin(), numbers.end(), number) != numbers.end()) {
        at(traced);
        met = true;
      }
    } else {
      pass_on = WSTOPSIG(status);  // a signal for the program: passed on
    }
    ptrace(PTRACE_SYSCALL, traced, nullptr, reinterpret_cast<void*>(pass_on));
  }
  return met ? status : -1;
#endif
}

inline run_result run_program(const std::string& program, const std::filesystem::path& directory,
                              const std::string& input, const run_options& options = {}) {
  const auto in_path = directory.parent_path() / (directory.filename().string() + ".in");
  const auto out_path = directory.parent_path() / (directory.filename().string() + ".out");
  const auto err_path = directory.parent_path() / (directory.filename().string() + ".err");
  write_file(in_path, input);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : options.arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (options.remove_directory_first && rmdir(directory.c_str()) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    signal(SIGINT, options.ignore_interrupt ? SIG_IGN : SIG_DFL);
    set_environment(options.environment);
    if (options.before_start) options.before_start();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (options.while_running) options.while_running(child, directory);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run_result result;
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal_number = WTERMSIG(wait_status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

struct terminal_run {
  std::string screen;       // every byte the program sent to the terminal
  std::string output_file;  // standard output, when it went to a file instead
  int status = -1;          // exit status, or -1 when a signal or the time limit ended it
  int signal_number = 0;    // the signal that ended it
  int input_left = -1;      // bytes the program left in the terminal's input queue
};

struct terminal_options {
  std::vector<std::string> environment;  // as set_environment takes it
  bool output_to_file = false;           // standard output to a file, not the terminal
  // The terminal's size as it starts; 0 by 0 is a terminal that does not
  // say its size. A watch may change it (set_terminal_size).
  unsigned short columns = 0;
  unsigned short rows = 0;
  // Called in the parent each time more of the screen has come, with the
  // program's process id, the terminal's two sides (the one the user types
  // on, the program's) and the screen so far: to type at a prompt, to see
  // what is left in the input queue, or to interrupt the run.
  std::function<void(pid_t, int user_side, int program_side, const std::string&)> watch;
  // The program stopped (SIGSTOP) while the watch runs, with all it wrote
  // before on the screen the watch is given: what the watch does then, such
  // as resizing the terminal, comes after every byte on that screen and
  // before every byte after it.
  bool stopped_while_watched = false;
};

// Makes the terminal `columns` wide and `rows` high, as a user resizing its
// window does: the kernel tells the program's process group (SIGWINCH).
inline bool set_terminal_size(int terminal, unsigned short columns, unsigned short rows) {
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  return ioctl(terminal, TIOCSWINSZ, &size) == 0;
}

// The bytes in the input queue of a terminal, as a program reading it would
// find them (complete lines, where the terminal hands over whole lines).
inline int input_queued(int terminal) {
  int bytes = -1;
  return ioctl(terminal, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Runs a program on a pseudo-terminal of its own, standard input, output
// and error all on it, or standard output to a file with output_to_file.
// The terminal neither echoes the input nor changes the line ends of the
// output, so the screen holds exactly the bytes the program wrote. `input`
// is typed before the program starts, as if typed ahead of its first
// prompt. The test keeps the terminal open, so that what the program left
// unread in it can be counted after it has ended.
inline terminal_run run_on_terminal(const std::string& program,
                                    const std::filesystem::path& directory,
                                    const std::string& input, const terminal_options& options) {
  const auto out_path = directory.parent_path() / (directory.filename().string() + ".out");
  int terminal = -1;
  int program_side = -1;
  terminal_run result;
  winsize size{};
  size.ws_col = options.columns;
  size.ws_row = options.rows;
  if (openpty(&terminal, &program_side, nullptr, nullptr, &size) != 0) return result;
  termios settings{};
  tcgetattr(program_side, &settings);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(program_side, TCSANOW, &settings);
  if (::write(terminal, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    close(terminal);
    close(program_side);
    return result;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(terminal);
    if (login_tty(program_side) != 0) _exit(126);
    if (options.output_to_file) {
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      close(out);
    }
    if (chdir(directory.c_str()) != 0) _exit(126);
    set_environment(options.environment);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Everything the program writes, until it has ended and nothing more
  // comes, or for 30 seconds at the most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int wait_status = 0;
  bool ended = false;
  for (char bytes[4096];;) {
    if (!ended && std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 50) == 1) {
      const ssize_t got = read(terminal, bytes, sizeof bytes);
      if (got <= 0) break;
      result.screen.append(bytes, static_cast<std::size_t>(got));
      if (!options.watch) continue;
      bool stopped = false;
      if (options.stopped_while_watched && !ended && kill(child, SIGSTOP) == 0) {
        int status = 0;
        if (waitpid(child, &status, WUNTRACED) == child) {
          stopped = WIFSTOPPED(status);
          ended = !stopped;
          if (ended) wait_status = status;
        }
        for (pollfd more{terminal, POLLIN, 0}; poll(&more, 1, 0) == 1;) {
          const ssize_t drained = read(terminal, bytes, sizeof bytes);
          if (drained <= 0) break;
          result.screen.append(bytes, static_cast<std::size_t>(drained));
        }
      }
      options.watch(child, terminal, program_side, result.screen);
      if (stopped) kill(child, SIGCONT);
    } else if (ended) {
      break;
    } else {
      ended = waitpid(child, &wait_status, WNOHANG) == child;
    }
  }
  if (!ended) waitpid(child, &wait_status, 0);
  result.input_left = input_queued(program_side);
  close(terminal);
  close(program_side);
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal_number = WTERMSIG(wait_status);
  if (options.output_to_file) {
    result.output_file = read_file(out_path);
    std::filesystem::remove(out_path);
  }
  return result;
}

inline terminal_run run_on_terminal(const std::string& program,
                                    const std::filesystem::path& directory,
                                    const std::string& input,
                                    const std::vector<std::string>& environment,
                                    bool output_to_file = false) {
  terminal_options options;
  options.environment = environment;
  options.output_to_file = output_to_file;
  return run_on_terminal(program, directory, input, options);
}

}  // namespace testing_support
