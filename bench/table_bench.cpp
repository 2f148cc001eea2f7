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
// each after a sync: the cost of replacing a table. Last, at 1e-6 and 1e-7,
// run after run with no sync, as a user runs the program again: the
// program over the table its previous run wrote, beside the program into
// an empty directory and cat writing the same bytes into a new file and
// over the table, all in the state that previous run left. With each, how
// long anything the program left running outlived it (nothing should).
//
//   table_bench [--terminal] [--rows|--replacing] DIRECTORY PAIRS PROGRAM...
//
// PAIRS rounds at 1e-6 and at 1e-7, 3 at 1e-5; in each round every program
// runs in turn, so that programs given side by side (this build and an
// earlier one, say) meet the machine's moods alike. A program's name ends in
// drag-verlet or drag-compare, which says whose integrations it runs.
// --rows: the rows only, --replacing: the replacing only. With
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

struct program_to_run {
  std::string path;   // absolute: the programs run in the table's directory
  std::string shown;  // the end of its name as given
  const char* whose;  // whose integrations the recurrence runs
};

std::string launch_at(const char* step) { return std::string("10\n45\n") + step + "\n"; }

// Each program at three steps beside its recurrence, cat and a write from
// memory.
void measure_rows(const std::vector<program_to_run>& programs, const std::string& directory,
                  int pairs, bool on_terminal) {
  const std::string table = directory + "/Zapis.txt";
  const std::string copy = directory + "/copy.txt";
  const std::string recurrence = recurrence_program();
  std::printf(
      "\n== programs at 10 m/s, 45 degrees: median wall times of the program, of its integrations\n"
      "   alone (rec), of cat copying its table and of a write() of the table from memory;\n"
      "   medians of the ratios pair by pair; per row: wall time, processor time, kernel time\n");
  std::printf("%-22s %5s %9s %10s %7s %7s %7s %7s %6s %6s %6s %7s %6s %6s %8s\n", "program", "step",
              "rows", "bytes", "run s", "rec s", "cat s", "write s", "/rec", "/cat", "/write",
              "ns/row", "cpu", "sys", "peak KiB");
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
    const std::string input = launch_at(step);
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
}

// Each round, in turn, a run over the table the run before made and a run
// into the directory with no table, the order changing from round to round,
// with all that was written so far sent to disk (sync) before each run, as
// it would have gone by the time a user runs the program again: neither run
// pays for the other's writeback.
void replace_after_sync(const std::vector<program_to_run>& programs, const std::string& directory,
                        int pairs, bool on_terminal) {
  const std::string table = directory + "/Zapis.txt";
  std::printf(
      "\n== replacing a table at step 1e-7, each run after a sync: median wall times of a run\n"
      "   over an earlier table of the same size and of a run into an empty directory, the\n"
      "   median of their ratios pair by pair, and the longest time anything the program\n"
      "   started outlived it\n");
  std::printf("%-22s %9s %9s %7s %10s\n", "program", "over s", "empty s", "/empty", "outlived s");
  const std::string input = launch_at("1e-7");
  for (const program_to_run& program : programs) {
    std::vector<double> over, empty, ratios;
    double outlived = 0;
    const auto timed = [&](bool earlier) {
      if (!earlier) std::remove(table.c_str());
      sync();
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

// Run after run, as a user who changes a number and runs the program again
// meets it: no sync anywhere, the table of the run before still in memory,
// dirty or on its way to disk. Before each timed run the program runs once
// (untimed), which leaves the state the timed run meets: either after a run
// into an empty directory (the second run of a session: the earlier table
// dirty, no block of it on disk yet) or after a run that itself replaced a
// table (every later run). In that state, in turn, the order changing from
// round to round:
//   over       the program again, over that table;
//   empty      the program in another, empty directory, the table of the
//              run before left as it is;
//   cat new    cat writing the same bytes (a copy of the table made at the
//              start, synced, so that its pages are cached and clean) into a
//              new file in that other directory;
//   cat over   cat writing them over the table, as `> Zapis.txt` by hand
//              does: the shell's truncation frees the earlier table first.
// The ratios are of the timed runs of one round.
void replace_back_to_back(const std::vector<program_to_run>& programs, const std::string& directory,
                          int pairs, bool on_terminal) {
  const std::string table = directory + "/Zapis.txt";
  const std::string other = directory + "/other";
  const std::string other_table = other + "/Zapis.txt";
  const std::string fresh = other + "/fresh.txt";
  std::filesystem::create_directory(other);
  std::printf(
      "\n== run after run, with no sync: median wall times of the program over the table its\n"
      "   previous run wrote, of the program into an empty directory, of cat writing the same\n"
      "   bytes into a new file and over the table, each after an untimed run of the program\n"
      "   (into an empty directory, or itself over a table); medians of the ratios round by\n"
      "   round (max: over the larger of empty and cat over), and the longest time anything\n"
      "   the program started outlived it\n");
  std::printf("%-22s %5s %-6s %7s %7s %7s %7s %7s %7s %7s %7s %9s\n", "program", "step", "after",
              "over s", "empty s", "catnew", "catover", "/empty", "/catnew", "/catovr", "/max",
              "outlived");
  struct samples {
    std::vector<double> over, empty, cat_new, cat_over;
    std::vector<double> empty_ratios, new_ratios, over_ratios, most_ratios;
    double outlived = 0;
  };
  for (const char* step : {"1e-6", "1e-7"}) {
    const std::string input = launch_at(step);
    // The same bytes for cat: each program's table, copied and sent to disk.
    std::vector<std::string> sources(programs.size());
    for (std::size_t p = 0; p < programs.size(); ++p) {
      sources[p] = directory + "/source-" + programs[p].whose + ".txt";
      if (std::filesystem::exists(sources[p])) continue;
      std::remove(table.c_str());
      run({programs[p].path}, directory, input, "/dev/null", on_terminal);
      run({"cat", "Zapis.txt"}, directory, "", sources[p]);
    }
    sync();
    for (const bool after_empty : {true, false}) {
      std::vector<samples> measured_of(programs.size());
      // Round by round, each program in turn, so that the builds meet the
      // machine's moods alike.
      for (int i = 0; i < pairs; ++i) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
          samples& m = measured_of[p];
          const auto program_run = [&](const std::string& where) {
            const measured made = run({programs[p].path}, where, input, "/dev/null", on_terminal);
            m.outlived = std::max(m.outlived, made.lingered);
            return made.seconds;
          };
          double seconds[4] = {};
          for (int k = 0; k < 4; ++k) {
            // The run before the timed one: it leaves the state to be met.
            if (after_empty) std::remove(table.c_str());
            program_run(directory);
            switch ((k + i) % 4) {
              case 0:
                seconds[0] = program_run(directory);
                break;
              case 1:
                seconds[1] = program_run(other);
                std::remove(other_table.c_str());
                break;
              case 2:
                seconds[2] = run({"cat", sources[p]}, directory, "", fresh).seconds;
                std::remove(fresh.c_str());
                break;
              default:
                seconds[3] = run({"cat", sources[p]}, directory, "", table).seconds;
                break;
            }
          }
          m.over.push_back(seconds[0]);
          m.empty.push_back(seconds[1]);
          m.cat_new.push_back(seconds[2]);
          m.cat_over.push_back(seconds[3]);
          m.empty_ratios.push_back(seconds[0] / seconds[1]);
          m.new_ratios.push_back(seconds[0] / seconds[2]);
          m.over_ratios.push_back(seconds[0] / seconds[3]);
          m.most_ratios.push_back(seconds[0] / std::max(seconds[1], seconds[3]));
        }
      }
      for (std::size_t p = 0; p < programs.size(); ++p) {
        const samples& m = measured_of[p];
        std::printf("%-22s %5s %-6s %7.3f %7.3f %7.3f %7.3f %7.2f %7.2f %7.2f %7.2f %9.3f\n",
                    programs[p].shown.c_str(), step, after_empty ? "empty" : "over", median(m.over),
                    median(m.empty), median(m.cat_new), median(m.cat_over), median(m.empty_ratios),
                    median(m.new_ratios), median(m.over_ratios), median(m.most_ratios), m.outlived);
      }
      std::fflush(stdout);
    }
    std::remove(table.c_str());
    for (const std::string& source : sources) std::remove(source.c_str());
  }
  std::filesystem::remove(other);
}

}  // namespace

int main(int argc, char** argv) {
  bool on_terminal = false;
  std::string part = "all";
  for (; argc > 1 && std::strncmp(argv[1], "--", 2) == 0; --argc, ++argv) {
    if (std::strcmp(argv[1], "--terminal") == 0)
      on_terminal = true;
    else if (std::strcmp(argv[1], "--rows") == 0)
      part = "rows";
    else if (std::strcmp(argv[1], "--replacing") == 0)
      part = "replacing";
    else
      break;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s [--terminal] [--rows|--replacing] DIRECTORY PAIRS PROGRAM...\n",
                 argv[0]);
    return 2;
  }
  // Processes a program leaves behind come to this one, which waits for
  // them after each run.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string directory = argv[1];
  const int pairs = std::max(1, std::atoi(argv[2]));

  const unsigned cores = drag::usable_cores();
  std::printf("cores this run may use: %u; threads: drag-verlet %u, drag-compare %u%s\n", cores,
              std::min(cores, drag::verlet_threads), std::min(cores, drag::compare_threads),
              on_terminal ? "; standard error on a terminal" : "");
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
  if (part != "replacing") measure_rows(programs, directory, pairs, on_terminal);
  if (part != "rows") {
    replace_after_sync(programs, directory, pairs, on_terminal);
    replace_back_to_back(programs, directory, pairs, on_terminal);
  }
  return 0;
}
