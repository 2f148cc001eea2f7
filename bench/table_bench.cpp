// Whole-program benchmark: each program writes its table for 10 m/s at 45
// degrees, side by side with `cat` copying the same bytes into a new file in
// the same directory and, at the step the targets are set for, with this
// process writing those bytes from memory with write() (the floor: what the
// kernel takes to put the bytes in a file). Reports the median wall time of
// each, the medians of the ratios pair by pair, nanoseconds per row (in all,
// and of it in the kernel) and peak memory at three step sizes.
//
//   table_bench [--terminal] DIRECTORY PAIRS PROGRAM...
//
// With --terminal the programs run with standard error on a pseudo-terminal
// (drained by this process), as on a user's screen: their progress line is
// then on, and its cost is in the figures.
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
  double system_seconds;  // in the kernel: mostly copying the bytes into the page cache
  long peak_kib;
};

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
  if (on_terminal) {
    drain.join();
    close(screen);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  const double system_seconds =
      static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
  return {seconds, system_seconds, usage.ru_maxrss};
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
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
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
  const std::string directory = argv[1];
  const int pairs = std::max(1, std::atoi(argv[2]));
  const std::string table = directory + "/Zapis.txt";
  const std::string copy = directory + "/copy.txt";

  const unsigned cores = drag::usable_cores();
  std::printf("cores this run may use: %u; threads: drag-verlet %u, drag-compare %u%s\n", cores,
              std::min(cores, drag::verlet_threads), std::min(cores, drag::compare_threads),
              on_terminal ? "; standard error on a terminal" : "");
  std::printf("%-22s %5s %9s %10s %7s %7s %7s %6s %6s %7s %6s %9s\n", "program", "step", "rows",
              "bytes", "run s", "cat s", "write s", "/cat", "/write", "ns/row", "sys", "peak KiB");
  for (int p = 3; p < argc; ++p) {
    // The programs run in the table's directory: name them absolutely.
    char* resolved = realpath(argv[p], nullptr);
    if (!resolved) {
      std::fprintf(stderr, "no program %s\n", argv[p]);
      return 2;
    }
    const std::string program = resolved;
    std::free(resolved);
    const std::string name = argv[p];
    const std::string shown = name.size() > 22 ? name.substr(name.size() - 22) : name;
    for (const char* step : {"1e-5", "1e-6", "1e-7"}) {
      // Pairs side by side at 1e-6, where the targets are set, with the
      // write from memory as well; fewer at the other sizes, which are there
      // for the cost per row and the memory.
      const bool targets = std::strcmp(step, "1e-6") == 0;
      const int runs = targets ? pairs : 3;
      std::vector<double> program_seconds, system_seconds, cat_seconds, write_seconds;
      std::vector<double> cat_ratios, write_ratios;
      long peak = 0;
      long long rows = 0;
      std::size_t bytes = 0;
      for (int i = 0; i < runs; ++i) {
        std::remove(table.c_str());
        const measured made = run({program}, directory, std::string("10\n45\n") + step + "\n",
                                  "/dev/null", on_terminal);
        const measured copied = run({"cat", "Zapis.txt"}, directory, "", copy);
        std::remove(copy.c_str());
        program_seconds.push_back(made.seconds);
        system_seconds.push_back(made.system_seconds);
        cat_seconds.push_back(copied.seconds);
        cat_ratios.push_back(made.seconds / copied.seconds);
        if (targets) {
          write_seconds.push_back(write_from_memory(table, copy));
          write_ratios.push_back(made.seconds / write_seconds.back());
        }
        peak = std::max(peak, made.peak_kib);
      }
      rows = rows_of(table);
      bytes = std::filesystem::file_size(table);
      std::remove(table.c_str());
      const double run_median = median(program_seconds);
      const double per_row = 1e9 / static_cast<double>(rows);
      if (targets) {
        std::printf("%-22s %5s %9lld %10zu %7.3f %7.3f %7.3f %6.2f %6.2f %7.1f %6.1f %9ld\n",
                    shown.c_str(), step, rows, bytes, run_median, median(cat_seconds),
                    median(write_seconds), median(cat_ratios), median(write_ratios),
                    run_median * per_row, median(system_seconds) * per_row, peak);
      } else {
        std::printf("%-22s %5s %9lld %10zu %7.3f %7.3f %7s %6.2f %6s %7.1f %6.1f %9ld\n",
                    shown.c_str(), step, rows, bytes, run_median, median(cat_seconds), "",
                    median(cat_ratios), "", run_median * per_row, median(system_seconds) * per_row,
                    peak);
      }
      std::fflush(stdout);
    }
  }
  return 0;
}
