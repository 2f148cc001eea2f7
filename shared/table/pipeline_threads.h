// What the table pipeline's threads need of the system: how many cores the
// process may run on, and how a thread with nothing to do waits for
// another's progress. One file for each system (pipeline_threads_linux.cpp,
// pipeline_threads_windows.cpp).
#pragma once

#include <cstdint>
#include <memory>

namespace drag {

// The cores this process may run on, at least 1.
unsigned usable_cores();

// Where a thread that starts others runs now, for start_apart.
struct start_place {
  int processor = -1;  // -1: not known
};
start_place place_of_caller();
// Called first by a thread just started: moves it off the processor that
// its starter ran on when it started it, if it runs there and the process
// may run elsewhere, and leaves it free to go anywhere the process may as
// before. Linux puts a new thread on its starter's processor and lets it
// take that processor from the starter (the row loop, a millisecond at a
// time: measured, 0.5 to 1.5 ms of drag-verlet's table at 1e-6 on two
// cores) until it balances the two; this makes that a few microseconds.
// Nothing on Windows.
void start_apart(start_place starter);

// How a thread with nothing to do waits for another's progress. On Linux
// it sleeps for a moment and looks again, so that no thread has to tell it
// anything and the hand-off takes the row loop no system call. Windows
// sleeps a whole timer tick at the least (up to 15.6 ms, longer than the
// ring lasts), so there a waiting thread is woken when something changes.
class idle_wait {
 public:
  idle_wait();
  ~idle_wait();
  idle_wait(const idle_wait&) = delete;
  idle_wait& operator=(const idle_wait&) = delete;

  // What has changed so far: taken before a thread looks for work.
  std::uint64_t seen();
  // Returns after a moment (Linux), or once something has changed since
  // `seen` (Windows). `idle_before`: how many times in a row the thread has
  // waited without finding work; on Linux the moment grows with it.
  void wait(std::uint64_t seen, unsigned idle_before);
  // Something has changed: a block handed on or written, the end.
  void tell();

 private:
  // The system's own: nothing on Linux, a count of changes and the means to
  // wait for one on Windows.
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace drag
