#include "table/pipeline_threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <thread>

namespace drag {

unsigned usable_cores() {
  // The cores the process is allowed on (taskset, a container's share), not
  // all that the machine has.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
  return std::max(1u, std::thread::hardware_concurrency());
}

void start_apart(std::thread& started) {
  const int processor = sched_getcpu();
  if (processor < 0 || processor >= CPU_SETSIZE) return;
  // The starter's own processors, which the new thread took on.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2 ||
      !CPU_ISSET(processor, &allowed))
    return;
  // Away at once (the kernel moves a thread that its own mask leaves out
  // to a processor that it allows), then free again: the scheduler leaves
  // it where it is unless it has reason to move it.
  cpu_set_t others = allowed;
  CPU_CLR(processor, &others);
  const pthread_t thread = started.native_handle();
  if (pthread_setaffinity_np(thread, sizeof others, &others) == 0)
    pthread_setaffinity_np(thread, sizeof allowed, &allowed);
}

namespace {

// The heap's blocks, aligned to 64 bytes: where the sanitizer is to watch
// the ring's edges, and for rings too small for a page of 2 MiB.
char* from_heap(std::size_t bytes) {
  return static_cast<char*>(::operator new[](bytes, std::align_val_t{64}, std::nothrow));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ring_from_heap = true;
#else
constexpr bool ring_from_heap = false;
#endif

}  // namespace

void ring_release::operator()(char* memory) const {
  if (bytes == 0)
    ::operator delete[](memory, std::align_val_t{64});
  else
    munmap(memory, bytes);
}

ring_memory take_ring_memory(std::size_t bytes, bool shared) {
  constexpr std::size_t huge_page = std::size_t{2} << 20;
  if (ring_from_heap || !shared || bytes < (std::size_t{1} << 20) ||
      bytes > SIZE_MAX - 2 * huge_page)
    return ring_memory(from_heap(bytes), {});
  const std::size_t size = (bytes + huge_page - 1) / huge_page * huge_page;
  // A page more than the size, so that a start aligned to the page lies
  // within; what lies before and after it is given back.
  void* const mapped =
      mmap(nullptr, size + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return ring_memory(from_heap(bytes), {});
  const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (begin + huge_page - 1) / huge_page * huge_page;
  if (aligned > begin) munmap(mapped, aligned - begin);
  munmap(reinterpret_cast<void*>(aligned + size), begin + huge_page - aligned);
  char* const memory = reinterpret_cast<char*>(aligned);
  // Where the kernel has no such pages (or they are off), 4 KiB ones.
#ifdef MADV_HUGEPAGE
  madvise(memory, size, MADV_HUGEPAGE);
#endif
  return ring_memory(memory, ring_release{size});
}

void map_in(memory_span memory) {
#ifdef MADV_POPULATE_WRITE
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0 || memory.bytes == 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  // The whole pages inside it: madvise takes a page's start, and a page
  // the memory only shares with another allocation is left as it is.
  const auto begin = reinterpret_cast<std::uintptr_t>(memory.begin);
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t end = (begin + memory.bytes) / page * page;
  // A kernel before 5.14 refuses it (EINVAL): the faults are taken as before.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  static_cast<void>(memory);
#endif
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
