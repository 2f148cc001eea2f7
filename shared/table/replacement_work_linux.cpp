// As each whole 8 MiB of the new table is written, the kernel is asked to
// start its writeback (sync_file_range without waiting, which only Linux
// has) and to drop the same stretch of the earlier table from memory (its
// pages stay on disk, whole, should the run fail). The thread looks at the
// new file's size every 2 ms and never waits for the disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

#include "table/replacement_work.h"

namespace drag {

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
  constexpr off_t piece = 8 << 20;
  off_t done = 0;  // bytes of the new table seen to
  bool writing_back = true;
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
    if (earlier_ >= 0) (void)posix_fadvise(earlier_, done, whole - done, POSIX_FADV_DONTNEED);
    done = whole;
  }
}

void replacement_work::close_earlier() {
  if (earlier_ >= 0) close(earlier_);
  earlier_ = -1;
}

}  // namespace drag
