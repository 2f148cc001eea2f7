// The table writer on several threads: the same bytes as one thread writes,
// for any thread count, block size and ring size; a write that fails, or a
// writer abandoned mid-table, stops every thread and keeps the earlier
// table; each thread it starts computes at 64 bits; and a program that
// cannot have the memory of even one thread's writer refuses the run before
// the table's file exists.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fly.h"
#include "functia.h"
#include "physics/x87_precision.h"
#include "run_program.h"
#include "table/table_pipeline.h"
#include "texts.h"

namespace {

using drag::pipeline_shape;
using drag::step_count;
using testing_support::read_file;
using testing_support::scratch_directory;
using testing_support::write_file;

const pipeline_shape shapes[] = {
    {1, 4096},      // one thread: each row formatted when the next one comes
    {1, 3},         // and its text written in small pieces
    {1, 64, 1},     // in one slot, as when the ring's memory cannot be had
    {2, 1, 16},     // a block a row; one helping thread, which formats and writes
    {2, 64, 1},     // one slot: the row loop waits for each block to be written
    {3, 7, 12},     // the first blocks shorter, the last one part full
    {4, 4096, 16},  // the same with long blocks
    {8, 5, 32},     // more threads than blocks of a short table
    {16, 100, 4},   // more threads than slots
    // each row's printed values made where the rows are formatted with one
    // helping thread, and on the row loop's thread with many
    {2, 64, 4, drag::printing::where_formatted},
    {6, 100, 8, drag::printing::on_row_thread},
};

std::string describe(const pipeline_shape& shape) {
  return std::to_string(shape.threads) + " threads, blocks of " + std::to_string(shape.block_rows) +
         ", " + std::to_string(shape.ring) + " slots" +
         (shape.print == drag::printing::where_formatted ? ", printed where formatted"
          : shape.print == drag::printing::on_row_thread ? ", printed on the row thread"
                                                         : "");
}

// A layout with a column narrower than the longest number and a label wider
// than its column. Where other threads format the rows, x86 stores both
// the printed rows and the recorded ones past its caches
// (streamed_rows.h).
inline constexpr drag::table_layout<4> narrow_layout{{"x", "a long label", "k", "-x"},
                                                     {10, 4, 20, 12}};

// What the row loop records: two numbers; the third column comes from the
// row's number, as the closed form of drag-compare does, the fourth from
// the first.
struct recorded {
  double x;
  double y;
};
double from_row_number(step_count k) { return std::ldexp(static_cast<double>(k), -7) - 1000; }

struct print_with_row_number {
  using row = recorded;
  std::array<double, 4> operator()(const recorded& r, step_count k) const {
    return {r.x, r.y, from_row_number(k), -r.x};
  }
};

// Texts of every kind and length: zeros with either sign, the longest
// texts, the exponent form, ties, the special values.
const double samples[] = {0.0,
                          -0.0,
                          1.32679e-06,
                          -1.23456789e-308,
                          std::numeric_limits<double>::denorm_min(),
                          -1e300,
                          999999.5,
                          99999.95,
                          123456.5,
                          0.0001,
                          -0.000099999951,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          0.1};
constexpr step_count sample_count = std::size(samples);

recorded row_of(step_count k) {
  return {samples[k % sample_count], samples[(k / sample_count) % sample_count] * 1.5};
}

std::string right_aligned(const std::string& text, int width) {
  const int padding = std::max(0, width - static_cast<int>(text.size()));
  return std::string(static_cast<std::size_t>(padding), ' ') + text;
}

// The table as printf writes it: each field "%.6g" right-aligned in its
// width, the fields after the first with at least one blank before them.
std::string printf_field(double value, int width, bool apart) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", value);
  return apart && static_cast<int>(std::strlen(text)) >= width ? std::string(" ") + text
                                                               : right_aligned(text, width);
}

std::string printf_table(step_count rows) {
  std::string table;
  for (std::size_t i = 0; i < 4; ++i)
    table += right_aligned(narrow_layout.labels[i], narrow_layout.widths[i]);
  table += " \n";
  for (step_count k = 0; k < rows; ++k) {
    const recorded r = row_of(k);
    table += printf_field(r.x, 10, false) + printf_field(r.y, 4, true) +
             printf_field(from_row_number(k), 20, true) + printf_field(-r.x, 12, true) + " \n";
  }
  return table;
}

// Writes `rows` rows of the narrow layout to `path` through the pipeline.
bool write_narrow_table(const std::string& path, step_count rows, const pipeline_shape& shape) {
  drag::table_file file;
  if (!file.open(path.c_str())) return false;
  drag::table_pipeline<narrow_layout, print_with_row_number> table(file, {}, shape);
  for (step_count k = 0; k < rows; ++k)
    if (!table.add(row_of(k))) break;
  return table.finish();
}

TEST(TablePipeline, WritesWhatPrintfWritesForEveryShape) {
  const step_count row_counts[] = {
      0,  // the header alone
      1,
      4096 * 2,  // whole blocks of the largest size, no part block
      10007,     // a part block at the end
  };
  scratch_directory directory;
  const std::string path = (directory / "table.txt").string();
  for (const step_count rows : row_counts) {
    const std::string expected = printf_table(rows);
    for (const pipeline_shape& shape : shapes) {
      SCOPED_TRACE(std::to_string(rows) + " rows, " + describe(shape));
      ASSERT_TRUE(write_narrow_table(path, rows, shape));
      EXPECT_EQ(read_file(path), expected);
      EXPECT_EQ(directory.listing(), "table.txt");
    }
  }
}

// Both programs' tables, at inputs whose rows overflow their fields, keep a
// blank before a field as wide as its column, or hold a negative zero: the
// same bytes however the work is spread.
TEST(TablePipeline, ProgramTablesAreTheSameForEveryShape) {
  const struct {
    double speed, angle, step;
  } launches[] = {{10, 45, 1e-4}, {10, 135, 0.01}, {300, 45, 0.001}, {10, 90, 0.1}};
  scratch_directory directory;
  const std::string path = (directory / "Zapis.txt").string();
  for (const auto& launch : launches) {
    for (const bool compare : {false, true}) {
      std::string one_thread;
      for (const pipeline_shape& shape : shapes) {
        SCOPED_TRACE(std::string(compare ? "drag-compare " : "drag-verlet ") +
                     std::to_string(launch.speed) + " " + std::to_string(launch.angle) + " " +
                     std::to_string(launch.step) + ", " + describe(shape));
        const bool written =
            compare
                ? drag::fly(launch.step, launch.angle, launch.speed).zapis(path.c_str(), shape)
                : drag::functia(launch.step, launch.angle, launch.speed).zapis(path.c_str(), shape);
        ASSERT_TRUE(written);
        if (one_thread.empty()) {
          one_thread = read_file(path);
          ASSERT_GT(one_thread.size(), 1000u);
        } else {
          EXPECT_EQ(read_file(path), one_thread);
        }
      }
    }
  }
}

// A file size limit makes the kernel refuse a write with many blocks in
// flight, as a full disk would.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

// Rows of the narrow table whose text fits in `bytes` after the header.
step_count rows_within(std::size_t bytes) {
  const std::string table = printf_table(bytes / 20);
  const std::string head = table.substr(0, bytes);
  return static_cast<step_count>(std::count(head.begin(), head.end(), '\n') - 1);
}

TEST(TablePipeline, AFailedWriteStopsTheRunAndKeepsTheEarlierTable) {
  const std::size_t limit_bytes = 1 << 20;
  const step_count rows = 20'000'000;  // some 900 MB: far from done at the limit
  for (const pipeline_shape& shape : {pipeline_shape{1, 4096}, pipeline_shape{2, 64, 2},
                                      pipeline_shape{6, 4096, 16}, pipeline_shape{16, 100, 32}}) {
    SCOPED_TRACE(describe(shape));
    scratch_directory directory;
    const std::string path = (directory / "table.txt").string();
    write_file(path, "an earlier table\n");
    step_count added = 0;
    bool written = true;
    drag::file_failure failure = drag::file_failure::none;
    testing::internal::CaptureStderr();
    {
      const file_size_limit limit(limit_bytes);
      drag::table_file file;
      ASSERT_TRUE(file.open(path.c_str()));
      drag::table_pipeline<narrow_layout, print_with_row_number> table(file, {}, shape);
      while (added < rows && table.add(row_of(added))) ++added;
      written = table.finish();
      failure = file.error().kind;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_EQ(failure, drag::file_failure::too_large);
    // The row loop stopped soon after the write failed: past the rows that
    // fit, at most the blocks in the ring and the one being filled.
    EXPECT_LE(added, rows_within(limit_bytes) + (shape.slots() + 1) * shape.block_rows);
    // The table part reports the failure to its caller and says nothing.
    EXPECT_EQ(said, "");
    EXPECT_EQ(read_file(path), "an earlier table\n");
    EXPECT_EQ(directory.listing(), "table.txt");
  }
}

// Of a file's pages in memory, how many are dirty: cachestat(2), asked
// here directly, or nothing where the kernel has no such call (before 6.5)
// or keeps no dirty pages for the file (tmpfs counts none as written back).
std::optional<std::uint64_t> dirty_pages(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct {
    std::uint64_t offset, length;
  } range{0, 0};  // to the end
  struct {
    std::uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } status{};
  const long asked = syscall(451, file, &range, &status, 0u);
  close(file);
  if (asked != 0) return std::nullopt;
  return status.dirty;
}

// Whether the kernel's flusher may be writing dirty pages back on its own:
// once the dirty pages of the whole system pass the background threshold,
// it writes any file's, this test's earlier table among them.
bool system_writing_back() {
  std::FILE* vmstat = std::fopen("/proc/vmstat", "r");
  if (vmstat == nullptr) return false;
  unsigned long long dirty = 0, threshold = 0, value;
  char name[64];
  while (std::fscanf(vmstat, "%63s %llu", name, &value) == 2) {
    if (std::strcmp(name, "nr_dirty") == 0) dirty = value;
    if (std::strcmp(name, "nr_dirty_background_threshold") == 0) threshold = value;
  }
  std::fclose(vmstat);
  return threshold != 0 && 2 * dirty >= threshold;
}

// The same over a large earlier table, past the first stretches whose
// writeback the storage starts and whose part of the earlier table it lets
// go from memory as the table is written: the earlier table comes out
// whole, and nothing else is left. An earlier table that is still dirty
// (just written, as by the run before) is not written to disk by the run
// either: letting its pages go would have done so, for a table that the
// rename deletes. Another process's sync can clean it meanwhile, so the
// run is tried up to three times before that check fails; an attempt while
// the system as a whole is near its writeback threshold (other programs'
// large writes) tells nothing and is not counted.
TEST(TablePipeline, AFailedWriteOverALargeEarlierTableKeepsItWhole) {
  std::string earlier;
  for (int line = 0; earlier.size() < (24u << 20); ++line)
    earlier += "earlier row " + std::to_string(line) + "\n";
  scratch_directory directory;
  const std::string path = (directory / "table.txt").string();
  bool kept_dirty = false;
  bool dirty_known = false;
  int told = 0;
  for (int attempt = 0; attempt < 6 && told < 3 && !kept_dirty; ++attempt) {
    // A new file each time: ext4 starts the writeback of a file that was
    // cut short and written again as soon as it is closed.
    std::filesystem::remove(path);
    write_file(path, earlier);
    const bool pressed_before = system_writing_back();
    const std::optional<std::uint64_t> dirty_before = dirty_pages(path);
    bool written = true;
    drag::file_failure failure = drag::file_failure::none;
    {
      const file_size_limit limit(20 << 20);
      drag::table_file file;
      ASSERT_TRUE(file.open(path.c_str()));
      drag::table_pipeline<narrow_layout, print_with_row_number> table(file, {},
                                                                       pipeline_shape{6, 4096, 16});
      for (step_count k = 0; k < 20'000'000 && table.add(row_of(k)); ++k) {
      }
      written = table.finish();
      failure = file.error().kind;
    }
    const std::optional<std::uint64_t> dirty_after = dirty_pages(path);
    EXPECT_FALSE(written);
    EXPECT_EQ(failure, drag::file_failure::too_large);
    ASSERT_TRUE(read_file(path) == earlier) << "the earlier table changed";
    EXPECT_EQ(directory.listing(), "table.txt");
    if (!dirty_before || *dirty_before == 0) break;
    if (pressed_before || system_writing_back()) {
      std::fprintf(stderr, "attempt %d: the system was writing dirty pages back\n", attempt + 1);
      continue;
    }
    dirty_known = true;
    ++told;
    kept_dirty = dirty_after == dirty_before;
    if (!kept_dirty)
      std::fprintf(stderr, "attempt %d: %llu of the earlier table's %llu dirty pages left\n",
                   attempt + 1, static_cast<unsigned long long>(dirty_after.value_or(0)),
                   static_cast<unsigned long long>(*dirty_before));
  }
  if (dirty_known) {
    EXPECT_TRUE(kept_dirty) << "the run wrote the dirty earlier table to disk";
  } else {
    std::printf("whether the run kept the earlier table dirty is untold here\n");
  }
}

// A writer taken down without finish(), as when the run ends early for
// another reason: every thread stops, whether the ring is empty, part full
// or full and the row loop waiting, and the file is left unwritten.
TEST(TablePipeline, AWriterAbandonedMidTableStopsItsThreads) {
  for (const pipeline_shape& shape :
       {pipeline_shape{2, 64, 2}, pipeline_shape{6, 4096, 16}, pipeline_shape{16, 1, 32}}) {
    for (const step_count rows : {step_count{0}, step_count{5}, step_count{100'000}}) {
      SCOPED_TRACE(describe(shape) + ", " + std::to_string(rows) + " rows");
      scratch_directory directory;
      const std::string path = (directory / "table.txt").string();
      write_file(path, "an earlier table\n");
      {
        drag::table_file file;
        ASSERT_TRUE(file.open(path.c_str()));
        drag::table_pipeline<narrow_layout, print_with_row_number> table(file, {}, shape);
        for (step_count k = 0; k < rows; ++k) ASSERT_TRUE(table.add(row_of(k)));
      }
      EXPECT_EQ(read_file(path), "an earlier table\n");
      EXPECT_EQ(directory.listing(), "table.txt");
    }
  }
}

// The sanitizers' runtimes reserve terabytes of address space when they
// start, and cannot run under a limit of a few megabytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool under_sanitizer = true;
#else
constexpr bool under_sanitizer = false;
#endif
#else
constexpr bool under_sanitizer = false;
#endif

// Each program under address-space limits from one too small for it to
// start to one that leaves room for every thread. A run that gets through
// its dialogue either writes the very table it writes without a limit (on
// fewer threads, or on its own, where their memory cannot be had), or, where
// not even the memory of one thread's writer can be had, says so and ends
// with status 1 before the table's file exists. Nothing is left on disk but
// a whole table.
TEST(TablePipeline, AProgramWithoutMemoryForItsWriterRefusesTheRunBeforeItsFile) {
  if (under_sanitizer) GTEST_SKIP() << "a sanitizer's runtime cannot start under these limits";
#ifdef DRAG_TESTS_UNDER_EMULATOR
  GTEST_SKIP() << "an address-space limit binds the emulator running the program (QEMU) too";
#endif
  const std::string refusal =
      testing_support::cp1251("Ошибка: не хватает памяти, чтобы записать таблицу\n");
  // The texts alone of a ring of the programs' blocks.
  const pipeline_shape shape;
  const auto ring_texts = [&shape](std::size_t line_room) {
    return static_cast<long>(shape.ring * (shape.block_rows + 1) * line_room);
  };
  const struct {
    const char* path;
    long ring_texts;
  } programs[] = {
      {DRAG_VERLET_PROGRAM, ring_texts(drag::longest_line(drag::two_trajectory_layout))},
      {DRAG_COMPARE_PROGRAM, ring_texts(drag::longest_line(drag::four_trajectory_layout))}};
  for (const auto& [program, ring_bytes] : programs) {
    scratch_directory directory;
    const auto table_path = directory / "Zapis.txt";
    ASSERT_EQ(testing_support::run_program(program, directory.path(), "10 45 0.01\n").status, 0);
    const std::string table = read_file(table_path);
    std::filesystem::remove(table_path);
    int refused = 0;
    long through_dialogue = 0;  // the least limit a run got through its dialogue under
    long first_written = 0;     // the least limit a run wrote its table under
    for (long limit = 4L << 20; limit <= 64L << 20; limit += std::max(128L << 10, limit / 32)) {
      SCOPED_TRACE(std::string(program) + " under " + std::to_string(limit >> 10) + " KiB");
      testing_support::run_options options;
      options.address_space_limit = limit;
      const auto result =
          testing_support::run_program(program, directory.path(), "10 45 0.01\n", options);
      if (result.out == testing_support::prompts && through_dialogue == 0) through_dialogue = limit;
      if (result.status == 0) {
        if (first_written == 0) first_written = limit;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(table_path), table);
        std::filesystem::remove(table_path);
      } else if (result.out == testing_support::prompts) {
        ++refused;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, refusal);
      }
      EXPECT_EQ(directory.listing(), "");
      if (HasFailure()) return;
    }
    EXPECT_GT(refused, 0);
    ASSERT_GT(first_written, 0);
    // Tables were written under limits too small for the ring's texts, and
    // so for any thread's stack: on the calling thread alone, in its slot.
    EXPECT_LT(first_written, through_dialogue + ring_bytes);
  }
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))

// 1 + 2^-60 stays apart from 1 only when results keep 64 bits.
bool carries_64_bits() {
  volatile long double one = 1;
  volatile long double tiny = std::ldexp(1.0L, -60);
  return one + tiny != one;
}

// Counts the rows formatted on threads other than the caller, and those of
// them formatted at less than 64 bits.
struct print_noting_precision {
  using row = std::array<double, 1>;
  std::thread::id caller;
  std::atomic<long>* helped;
  std::atomic<long>* short_of_64_bits;
  row operator()(const row& r, step_count) const {
    if (std::this_thread::get_id() != caller) {
      ++*helped;
      if (!carries_64_bits()) ++*short_of_64_bits;
    }
    return r;
  }
};

inline constexpr drag::table_layout<1> one_column{{"x"}, {10}};

// The thread that starts the run computes at 53 bits here, as a thread
// Windows starts does; the threads started from it, which take its control
// word on Linux, must set their own.
TEST(TablePipeline, EveryThreadItStartsComputesAt64Bits) {
  scratch_directory directory;
  const std::string path = (directory / "table.txt").string();
  std::atomic<long> helped{0};
  std::atomic<long> short_of_64_bits{0};
  const unsigned short saved = drag::x87_control_word();
  drag::set_x87_control_word(
      static_cast<unsigned short>((saved & ~drag::x87::precision_mask) | 0x0200));
  ASSERT_FALSE(carries_64_bits());
  bool written = false;
  {
    drag::table_file file;
    ASSERT_TRUE(file.open(path.c_str()));
    drag::table_pipeline<one_column, print_noting_precision> table(
        file, {std::this_thread::get_id(), &helped, &short_of_64_bits}, {4, 64});
    // A row loop as fast as this one would fill the ring, and format its
    // blocks itself, before the threads it starts look for work: it waits
    // for them once, with blocks handed on and slots to spare.
    for (int k = 0; k < 100000; ++k) {
      table.add({static_cast<double>(k)});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (k == 640 && helped == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    }
    written = table.finish();
  }
  drag::set_x87_control_word(saved);
  EXPECT_TRUE(written);
  EXPECT_GT(helped, 0);
  EXPECT_EQ(short_of_64_bits, 0);
}

#endif

}  // namespace
