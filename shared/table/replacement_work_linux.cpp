// As each whole 8 MiB of the new table is written, the kernel is asked to
// start its writeback (sync_file_range without waiting, which only Linux
// has) and to drop the same stretch of the earlier table from memory where
// that stretch is clean (its pages stay on disk, whole, should the run
// fail). The thread looks at the new file's size every 2 ms and never waits
// for the disk.
//
// Only clean pages are dropped: POSIX_FADV_DONTNEED first starts the
// writeback of whatever is dirty in its range, and an earlier table that is
// still dirty (written a moment ago, by the run before) would then be
// written to disk just before the rename deletes it: twice the disk's work,
// blocks found for a table that never needed them, and those blocks freed
// again within the rename. cachestat(2) says how much of a stretch is
// dirty; a dirty stretch is looked at again as the writing goes on, and
// dropped once the kernel's own writeback has made it clean. A kernel
// without cachestat (before 6.5) is judged by the earlier table's age: one
// written since the kernel last wrote back what had been dirty longest may
// still be dirty, and is left whole in memory; an older one is dropped
// stretch by stretch.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "table/replacement_work.h"

namespace drag {

namespace {

constexpr off_t piece = 8 << 20;

// cachestat(2), which glibc 2.36 does not wrap. Its number is one of those
// that every architecture shares.
struct cache_range {
  std::uint64_t offset;
  std::uint64_t length;
};
struct cache_status {
  std::uint64_t cached;
  std::uint64_t dirty;
  std::uint64_t writeback;
  std::uint64_t evicted;
  std::uint64_t recently_evicted;
};
constexpr long cachestat_call = 451;

enum class stretch { clean, dirty, unknown };

stretch state_of(int file, off_t offset, off_t length) {
  cache_range range{static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(length)};
  cache_status status{};
  if (syscall(cachestat_call, file, &range, &status, 0u) != 0) return stretch::unknown;
  return status.dirty == 0 ? stretch::clean : stretch::dirty;
}

// A kernel setting in hundredths of a second, or `otherwise`.
long centiseconds(const char* path, long otherwise) {
  char text[32] = {};
  const int setting = open(path, O_RDONLY | O_CLOEXEC);
  if (setting < 0) return otherwise;
  const ssize_t got = read(setting, text, sizeof text - 1);
  close(setting);
  char* end = nullptr;
  const long value = got > 0 ? std::strtol(text, &end, 10) : 0;
  return got > 0 && end != text && value >= 0 ? value : otherwise;
}

// Whether the file was written within the time the kernel leaves a dirty
// page unwritten: how long a page may stay dirty, and the flusher's period.
bool written_lately(int file) {
  struct stat status {};
  timespec now{};
  if (fstat(file, &status) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  const long window = centiseconds("/proc/sys/vm/dirty_expire_centisecs", 3000) +
                      centiseconds("/proc/sys/vm/dirty_writeback_centisecs", 500);
  const long long age = (static_cast<long long>(now.tv_sec) - status.st_mtim.tv_sec) * 100 +
                        (now.tv_nsec - status.st_mtim.tv_nsec) / 10'000'000;
  return age < window;
}

}  // namespace

void replacement_work::start(int table, int earlier) {
  stop();
  earlier_ = earlier;
  stopping_.store(false);
  try {
    thread_ = std::thread([this, table] { run(table); });
  } catch (const std::system_error&) {
    close_earlier();
  }
}

void replacement_work::stop() {
  if (thread_.joinable()) {
    stopping_.store(true);
    thread_.join();
  }
  close_earlier();
}

void replacement_work::run(int table) {
  off_t done = 0;     // of the new table: bytes seen to
  off_t dropped = 0;  // of the earlier table: every stretch below it dropped
  bool writing_back = true;
  // What the kernel says of each stretch, until it cannot say.
  bool asking = true;
  bool drop_any = true;
  const auto may_drop = [&](off_t at) {
    if (asking) {
      const stretch state = state_of(earlier_, at, piece);
      if (state != stretch::unknown) return state == stretch::clean;
      asking = false;
      drop_any = !written_lately(earlier_);
    }
    return drop_any;
  };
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
    if (earlier_ >= 0) {
      // Up to the first stretch still dirty, each one dropped as it is
      // found clean: the kernel's writeback goes through a file in order.
      for (; dropped < whole && may_drop(dropped); dropped += piece)
        (void)posix_fadvise(earlier_, dropped, piece, POSIX_FADV_DONTNEED);
      // Beyond it, the stretches new since the last look, where clean.
      for (off_t at = std::max(dropped, done); at < whole; at += piece)
        if (may_drop(at)) (void)posix_fadvise(earlier_, at, piece, POSIX_FADV_DONTNEED);
    }
    done = whole;
  }
}

void replacement_work::close_earlier() {
  if (earlier_ >= 0) close(earlier_);
  earlier_ = -1;
}

}  // namespace drag
