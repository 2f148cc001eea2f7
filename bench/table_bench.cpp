// Whole-program benchmark: each program writes its table for 10 m/s at 45
// degrees, side by side with the program's integrations alone (the
// recurrence program beside this one: the same steps with no table, the
// floor of the row loop), with `cat` copying the same bytes into a new file
// in the same directory and, at step 1e-6, with this process writing those
// bytes from memory with write() (the floor of the writer: what the kernel
// takes to put the bytes in a file). Reports the median wall time of each,
// the medians of the ratios pair by pair, nanoseconds per row (of wall time,
// of processor time on all threads, and of it in the kernel) and peak memory
// at three step sizes. Then, at step 1e-7, each program's run over an
// earlier table of the same size beside its run into an empty directory,
// after a sync and back to back: the cost of replacing a table, with how
// long anything the program left running outlived it (nothing should).
//
//   table_bench [--terminal] DIRECTORY PAIRS PROGRAM...
//
// PAIRS rounds at 1e-6 and at 1e-7, 3 at 1e-5; in each round every program
// runs in turn, so that programs given side by side (this build and an
// earlier one, say) meet the machine's moods alike. A program's name ends in
// drag-verlet or drag-compare, which says whose integrations it runs. With
// --terminal the programs run with standard error on a pseudo-terminal
// (drained by this process), as on a user's screen: their progress line is
// then on, and its cost is in the figures.
#include <fcntl.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fly.h"
#include "functia.h"
#include "table/table_pipeline.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct measured {
  double seconds;
  double processor_seconds;  // on all its threads, in the kernel too
  double system_seconds;     // in the kernel: mostly copying the bytes into the page cache
  long peak_kib;
  double lingered;  // how long processes it started outlived it
};

double seconds_of(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

// Runs argv with `input` on standard input and standard output sent to
// `output` (a path), in `directory`, standard error on a pseudo-terminal
// where `on_terminal`; waits for it and measures it.
measured run(const std::vector<std::string>& argv, const std::string& directory,
             const std::string& input, const std::string& output, bool on_terminal = false) {
  int in[2];
  if (pipe(in) != 0) std::exit(2);
  int screen = -1;
  int terminal = -1;
  if (on_terminal && openpty(&screen, &terminal, nullptr, nullptr, nullptr) != 0) std::exit(2);
  const auto start = clock_type::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    if (on_terminal) {
      dup2(terminal, 2);
      close(terminal);
      close(screen);
    }
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  // What the program shows on the terminal is read and dropped, until it
  // has closed it.
  std::thread drain;
  if (on_terminal) {
    close(terminal);
    drain = std::thread([screen] {
      for (char bytes[4096]; read(screen, bytes, sizeof bytes) > 0;) {
      }
    });
  }
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::exit(2);
  close(in[1]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds = seconds_since(start);
  // This process is their reaper (see main): whatever the program left
  // running is waited for, so that the next run meets a quiet machine.
  const auto ended = clock_type::now();
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  const double lingered = seconds_since(ended);
  if (on_terminal) {
    drain.join();
    close(screen);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  const double system_seconds = seconds_of(usage.ru_stime);
  return {seconds, seconds_of(usage.ru_utime) + system_seconds, system_seconds, usage.ru_maxrss,
          lingered};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string read_whole(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) std::exit(2);
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

long long rows_of(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) std::exit(2);
  char block[1 << 16];
  long long lines = 0;
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
    lines += std::count(block, block + got, '\n');
  std::fclose(file);
  return lines - 1;  // the header is not a row
}

// The table at `table` put into a new file at `path` with write(), a
// mebibyte at a time as the programs write theirs, and closed: the time the
// kernel alone needs for those bytes. In a child process, which reads the
// table into its memory first, so that this one stays small: a child of a
// large process would be reported with that process's peak memory.
double write_from_memory(const std::string& table, const std::string& path) {
  int result[2];
  if (pipe(result) != 0) std::exit(2);
  const pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    const std::string bytes = read_whole(table);
    const auto start = clock_type::now();
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(2);
    constexpr std::size_t chunk = 1 << 20;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t written = write(out, bytes.data() + done, std::min(chunk, bytes.size() - done));
      if (written <= 0) _exit(2);
      done += static_cast<std::size_t>(written);
    }
    close(out);
    const double seconds = seconds_since(start);
    _exit(write(result[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 2);
  }
  close(result[1]);
  double seconds = 0;
  const bool got = read(result[0], &seconds, sizeof seconds) == sizeof seconds;
  close(result[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(2);
  std::remove(path.c_str());
  return seconds;
}

// The recurrence program, which is built beside this one.
std::string recurrence_program() {
  char* self = realpath("/proc/self/exe", nullptr);
  if (!self) std::exit(2);
  std::string path = self;
  std::free(self);
  return path.substr(0, path.rfind('/') + 1) + "recurrence";
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool on_terminal = argc > 1 && std::strcmp(argv[1], "--terminal") == 0;
  if (on_terminal) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s [--terminal] DIRECTORY PAIRS PROGRAM...\n", argv[0]);
    return 2;
  }
  // Processes a program leaves behind come to this one, which waits for
  // them after each run.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string directory = argv[1];
  const int pairs = std::max(1, std::atoi(argv[2]));
  const std::string table = directory + "/Zapis.txt";
  const std::string copy = directory + "/copy.txt";
  const std::string recurrence = recurrence_program();

  const unsigned cores = drag::usable_cores();
  std::printf("cores this run may use: %u; threads: drag-verlet %u, drag-compare %u%s\n", cores,
              std::min(cores, drag::verlet_threads), std::min(cores, drag::compare_threads),
              on_terminal ? "; standard error on a terminal" : "");
  std::printf("%-22s %5s %9s %10s %7s %7s %7s %7s %6s %6s %6s %7s %6s %6s %8s\n", "program", "step",
              "rows", "bytes", "run s", "rec s", "cat s", "write s", "/rec", "/cat", "/write",
              "ns/row", "cpu", "sys", "peak KiB");
  struct program_to_run {
    std::string path;   // absolute: the programs run in the table's directory
    std::string shown;  // the end of its name as given
    const char* whose;  // whose integrations the recurrence runs
  };
  std::vector<program_to_run> programs;
  for (int p = 3; p < argc; ++p) {
    char* resolved = realpath(argv[p], nullptr);
    if (!resolved) {
      std::fprintf(stderr, "no program %s\n", argv[p]);
      return 2;
    }
    const std::string name = argv[p];
    programs.push_back({resolved, name.size() > 22 ? name.substr(name.size() - 22) : name,
                        ends_with(name, "drag-compare") ? "drag-compare" : "drag-verlet"});
    std::free(resolved);
  }
  // What the rounds of one program at one step measured.
  struct samples {
    std::vector<double> program, processor, system, recurrence, cat, write;
    std::vector<double> recurrence_ratios, cat_ratios, write_ratios;
    long peak = 0;
    long long rows = 0;
    std::uintmax_t bytes = 0;
  };
  for (const char* step : {"1e-5", "1e-6", "1e-7"}) {
    // The write from memory at 1e-6 only: at 1e-7 the kernel's writeback
    // to disk makes every file writer's time say more of the disk than of
    // the writer. Fewer rounds at 1e-5, which is there for the cost per row
    // of a short run and the memory.
    const bool with_write = std::strcmp(step, "1e-6") == 0;
    const int runs = std::strcmp(step, "1e-5") == 0 ? 3 : pairs;
    const std::string input = std::string("10\n45\n") + step + "\n";
    std::vector<samples> measured_of(programs.size());
    // Round by round, each program in turn, so that the programs (this build
    // and an earlier one, say) share the machine's moods alike.
    for (int i = 0; i < runs; ++i) {
      for (std::size_t p = 0; p < programs.size(); ++p) {
        samples& m = measured_of[p];
        // The program and its recurrence take turns at going first, so that
        // neither always runs after the other's write-back or cache state.
        const auto alone = [&] {
          m.recurrence.push_back(
              run({recurrence, programs[p].whose}, directory, input, "/dev/null").seconds);
        };
        if (i % 2) alone();
        std::remove(table.c_str());
        const measured made = run({programs[p].path}, directory, input, "/dev/null", on_terminal);
        if (i % 2 == 0) alone();
        const measured copied = run({"cat", "Zapis.txt"}, directory, "", copy);
        std::remove(copy.c_str());
        m.program.push_back(made.seconds);
        m.processor.push_back(made.processor_seconds);
        m.system.push_back(made.system_seconds);
        m.cat.push_back(copied.seconds);
        m.recurrence_ratios.push_back(made.seconds / m.recurrence.back());
        m.cat_ratios.push_back(made.seconds / copied.seconds);
        if (with_write) {
          m.write.push_back(write_from_memory(table, copy));
          m.write_ratios.push_back(made.seconds / m.write.back());
        }
        m.peak = std::max(m.peak, made.peak_kib);
        if (i == runs - 1) {
          m.rows = rows_of(table);
          m.bytes = std::filesystem::file_size(table);
        }
        std::remove(table.c_str());
      }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
      const samples& m = measured_of[p];
      const double run_median = median(m.program);
      const double per_row = 1e9 / static_cast<double>(m.rows);
      char write_text[16] = "";
      char write_ratio_text[16] = "";
      if (with_write) {
        std::snprintf(write_text, sizeof write_text, "%7.3f", median(m.write));
        std::snprintf(write_ratio_text, sizeof write_ratio_text, "%6.2f", median(m.write_ratios));
      }
      std::printf(
          "%-22s %5s %9lld %10ju %7.3f %7.3f %7.3f %7s %6.2f %6.2f %6s %7.1f %6.1f %6.1f %8ld\n",
          programs[p].shown.c_str(), step, m.rows, m.bytes, run_median, median(m.recurrence),
          median(m.cat), write_text, median(m.recurrence_ratios), median(m.cat_ratios),
          write_ratio_text, run_median * per_row, median(m.processor) * per_row,
          median(m.system) * per_row, m.peak);
    }
    std::fflush(stdout);
  }

  // Replacing a table. Each round, in turn, a run over the table the run
  // before made and a run into the directory with no table, the order
  // changing from round to round. First after a sync before each run: all
  // that was written so far goes to disk, as it would have gone by the time
  // a user runs the program again, so that neither run pays for the
  // other's writeback. Then back to back, as a script that runs the program
  // again at once would, the writeback of the run before still under way.
  for (const bool synced : {true, false}) {
    std::printf(
        "\n== replacing a table at step 1e-7, %s: median wall times of a run over an\n"
        "   earlier table of the same size and of a run into an empty directory, the median\n"
        "   of their ratios pair by pair, and the longest time anything the program started\n"
        "   outlived it\n",
        synced ? "each run after a sync" : "back to back");
    std::printf("%-22s %9s %9s %7s %10s\n", "program", "over s", "empty s", "/empty", "outlived s");
    const std::string input = "10\n45\n1e-7\n";
    for (const program_to_run& program : programs) {
      std::vector<double> over, empty, ratios;
      double outlived = 0;
      const auto timed = [&](bool earlier) {
        if (!earlier) std::remove(table.c_str());
        if (synced) sync();
        const measured made = run({program.path}, directory, input, "/dev/null", on_terminal);
        outlived = std::max(outlived, made.lingered);
        return made.seconds;
      };
      timed(false);  // the first earlier table
      for (int i = 0; i < pairs; ++i) {
        double over_seconds, empty_seconds;
        if (i % 2) {
          empty_seconds = timed(false);
          over_seconds = timed(true);
        } else {
          over_seconds = timed(true);
          empty_seconds = timed(false);
        }
        over.push_back(over_seconds);
        empty.push_back(empty_seconds);
        ratios.push_back(over_seconds / empty_seconds);
      }
      std::remove(table.c_str());
      std::printf("%-22s %9.3f %9.3f %7.2f %10.3f\n", program.shown.c_str(), median(over),
                  median(empty), median(ratios), outlived);
      std::fflush(stdout);
    }
  }
  return 0;
}
