// The work that replacing an earlier table brings, done beside the writing
// by a thread of its own, so that the rename that puts the new table in
// place finds next to nothing left to do and the memory the two tables
// take stays flat. Where the thread cannot be started, or the system
// refuses what it asks, the rename and the kernel do the work instead.
// One table at a time. Why this pays, and what it saves, is in
// docs/performance.md.
#pragma once

#include <atomic>
#include <thread>

namespace drag {

class replacement_work {
 public:
  replacement_work() = default;
  replacement_work(const replacement_work&) = delete;
  replacement_work& operator=(const replacement_work&) = delete;
  ~replacement_work() { stop(); }

  // `table`: the new table's descriptor, the caller's to close; `earlier`:
  // the earlier table open for reading, this work's to close, or -1 where
  // its pages are to stay (an earlier table with other names lives on
  // after the rename).
  void start(int table, int earlier);

  // Before the new table is closed, renamed or removed.
  void stop();

 private:
  void run(int table);
  void close_earlier();

  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int earlier_ = -1;
};

}  // namespace drag
