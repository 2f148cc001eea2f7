// What the table pipeline's threads need of the system: how many cores the
// process may run on, where a thread starts, the ring's memory, and how a
// thread with nothing to do waits for another's progress. One file for each system
// (pipeline_threads_linux.cpp, pipeline_threads_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace drag {

// The cores this process may run on, at least 1.
unsigned usable_cores();

// Called by a thread just after it started `started`: moves the new
// thread off the starter's processor, if the process may run elsewhere,
// and then leaves it free to go anywhere the process may, as before. Linux
// queues a new thread on its starter's processor, and there it waited for
// the row loop's processor (measured: up to 2.6 ms, while the ring filled
// and the row loop formatted its blocks itself), or took it from the row
// loop, until the scheduler moved it to an idle one. Nothing on Windows.
void start_apart(std::thread& started);

// Memory of the process, `bytes` from `begin`.
struct memory_span {
  void* begin = nullptr;
  std::size_t bytes = 0;
};

// The memory of a pipeline's ring, aligned to 64 bytes; empty when it
// cannot be had. `shared`: other threads than the one that records the
// rows are to format them. On Linux such a ring of a mebibyte or more is
// mapped on its own, in pages of 2 MiB where the kernel gives them
// (transparent huge pages, asked for this mapping alone), its size rounded
// up to them. On this virtual machine a first store to each 4 KiB page of
// 2 MiB took 1.2 to 1.6 ms in all, to 4 MiB in pages of 2 MiB 0.12 to 0.33
// ms; with 4 KiB pages the helping thread of drag-verlet on two cores,
// taking the faults of the texts, fell so far behind in the ring's first
// round that the row loop formatted 4 to 16 of the first blocks itself. A
// ring of one thread's, small so that it stays in the caches, keeps to the
// heap, as it does under AddressSanitizer (which watches the heap's
// edges) and on Windows.
struct ring_release {
  std::size_t bytes = 0;  // as mapped; 0: from the heap
  void operator()(char* memory) const;
};
using ring_memory = std::unique_ptr<char[], ring_release>;
ring_memory take_ring_memory(std::size_t bytes, bool shared);

// Maps the pages of `memory` in for writing, as a first store to each
// would, without changing what it holds, so that the thread that fills it
// later takes no page faults there: called on a thread that has time for
// it while another begins to fill the memory. Nothing on Windows.
void map_in(memory_span memory);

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
