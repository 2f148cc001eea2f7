/*
 * Threads with nothing to do sleep on a condition variable until a count of changes, kept under a
 * mutex, has moved on from the value they took before looking for work. The ring's memory comes
 * from the heap.
 */
#include "table/pipeline_threads.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace drag {

unsigned usable_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void start_apart(std::thread&) {}

// The alignment has to be the one that take_ring_memory allocates with.
void ring_release::operator()(char* memory) const {
  ::operator delete[](memory, std::align_val_t{64});
}

ring_memory take_ring_memory(std::size_t bytes, bool) {
  return ring_memory(
      static_cast<char*>(::operator new[](bytes, std::align_val_t{64}, std::nothrow)), {});
}

void map_in(memory_span) {}

struct idle_wait::state {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t changes = 0;
};

idle_wait::idle_wait() : state_(std::make_unique<state>()) {}
idle_wait::~idle_wait() = default;

std::uint64_t idle_wait::seen() {
  const std::lock_guard lock(state_->mutex);
  return state_->changes;
}

void idle_wait::wait(std::uint64_t seen, unsigned) {
  std::unique_lock lock(state_->mutex);
  // The count is compared before sleeping: with `seen` 4 and a tell() since, it is 5 and the wait
  // ends at once.
  state_->changed.wait(lock, [&] { return state_->changes != seen; });
}

void idle_wait::tell() {
  {
    const std::lock_guard lock(state_->mutex);
    ++state_->changes;
  }
  state_->changed.notify_all();
}

}  // namespace drag
