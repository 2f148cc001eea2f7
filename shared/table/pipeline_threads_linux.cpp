#include "table/pipeline_threads.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace drag {

unsigned usable_cores() {
  // The cores the process is allowed on (taskset, a container's share), not
  // all that the machine has.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

start_place place_of_caller() { return {sched_getcpu()}; }

void start_apart(start_place starter) {
  const int processor = starter.processor;
  if (processor < 0 || processor >= CPU_SETSIZE || sched_getcpu() != processor) return;
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
      !CPU_ISSET(processor, &allowed))
    return;
  // Away at once (the kernel moves a thread that its own mask leaves out
  // before it returns), then free again: the scheduler keeps it where it
  // is unless it has reason to move it.
  cpu_set_t others = allowed;
  CPU_CLR(processor, &others);
  if (sched_setaffinity(0, sizeof others, &others) == 0)
    sched_setaffinity(0, sizeof allowed, &allowed);
}

struct idle_wait::state {};

idle_wait::idle_wait() = default;
idle_wait::~idle_wait() = default;

std::uint64_t idle_wait::seen() { return 0; }

// A moment: short beside the time the row loop takes to fill the ring (a
// millisecond or more), so that the ring never runs dry or full meanwhile;
// long beside what a look costs, so that a thread that waits takes next to
// no processor time. 50 µs, doubled for each wait in a row up to 400 µs;
// past 16 waits in a row (6 ms with nothing to do: a pipe whose reader is
// slow, a disk that holds the writes up) 1.6 ms, still less than the
// writing takes to empty a full ring. Five threads looking every 50 µs
// took a processor and a half in the kernel while the writing was held up.
void idle_wait::wait(std::uint64_t, unsigned idle_before) {
  const unsigned moment_us = idle_before < 16 ? 50u << std::min(idle_before, 3u) : 1600u;
  std::this_thread::sleep_for(std::chrono::microseconds(moment_us));
}

void idle_wait::tell() {}

}  // namespace drag
