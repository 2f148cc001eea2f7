// Whole-program benchmark: each program writes its table for 10 m/s at 45
// degrees, beside `cat` copying the same bytes into a new file in the same
// directory. Reports the median wall time of each over several pairs, their
// ratio, nanoseconds per row (in all, and of it in the kernel) and peak memory
// at three step sizes.
//
//   table_bench DRAG_VERLET DRAG_COMPARE [DIRECTORY] [PAIRS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct measured {
  double seconds;
  double system_seconds;  // in the kernel: mostly copying the bytes into the page cache
  long peak_kib;
};

// Runs argv with `input` on standard input and standard output sent to
// `output` (a path), in `directory`; waits for it and measures it.
measured run(const std::vector<std::string>& argv, const std::string& directory,
             const std::string& input, const std::string& output) {
  int in[2];
  if (pipe(in) != 0) std::exit(2);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    close(in[0]);
    close(in[1]);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::exit(2);
  close(in[1]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

struct table_size {
  long long rows;
  long long bytes;
};

table_size measure_table(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) std::exit(2);
  static char block[1 << 20];
  table_size size{-1, 0};  // the header is not a row
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
    size.bytes += static_cast<long long>(got);
    size.rows += std::count(block, block + got, '\n');
  }
  std::fclose(file);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DRAG_VERLET DRAG_COMPARE [DIRECTORY] [PAIRS]\n", argv[0]);
    return 2;
  }
  const std::string directory = argc > 3 ? argv[3] : ".";
  const int pairs = argc > 4 ? std::atoi(argv[4]) : 7;
  const std::string table = directory + "/Zapis.txt";
  const std::string copy = directory + "/cat-copy.txt";

  std::printf("%-13s %6s %10s %11s %9s %9s %7s %8s %8s %10s\n", "program", "step", "rows",
              "bytes", "run s", "cat s", "ratio", "ns/row", "sys", "peak KiB");
  for (const char* given : {argv[1], argv[2]}) {
    // The programs run in the table's directory: name them absolutely.
    char* resolved = realpath(given, nullptr);
    if (!resolved) {
      std::fprintf(stderr, "no program %s\n", given);
      return 2;
    }
    const std::string program = resolved;
    std::free(resolved);
    const std::string name = program.substr(program.rfind('/') + 1);
    for (const char* step : {"1e-5", "1e-6", "1e-7"}) {
      // Pairs side by side at 1e-6, where the targets are set; fewer at the
      // other sizes, which are there for the cost per row and the memory.
      const int runs = std::strcmp(step, "1e-6") == 0 ? pairs : 3;
      std::vector<double> program_seconds, system_seconds, cat_seconds, ratios;
      long peak = 0;
      table_size size{};
      for (int i = 0; i < runs; ++i) {
        std::remove(table.c_str());
        const measured made = run({program}, directory, std::string("10\n45\n") + step + "\n",
                                  "/dev/null");
        size = measure_table(table);
        const measured copied = run({"cat", "Zapis.txt"}, directory, "", copy);
        std::remove(copy.c_str());
        program_seconds.push_back(made.seconds);
        system_seconds.push_back(made.system_seconds);
        cat_seconds.push_back(copied.seconds);
        ratios.push_back(made.seconds / copied.seconds);
        peak = std::max(peak, made.peak_kib);
      }
      std::remove(table.c_str());
      const double run_median = median(program_seconds);
      const double rows = static_cast<double>(size.rows);
      std::printf("%-13s %6s %10lld %11lld %9.3f %9.3f %7.2f %8.1f %8.1f %10ld\n", name.c_str(),
                  step, size.rows, size.bytes, run_median, median(cat_seconds), median(ratios),
                  run_median * 1e9 / rows, median(system_seconds) * 1e9 / rows, peak);
      std::fflush(stdout);
    }
  }
  return 0;
}
