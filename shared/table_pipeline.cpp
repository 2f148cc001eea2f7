#include "table_pipeline.h"

#include <algorithm>
#include <system_error>

#include "x87_precision.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace drag {

unsigned usable_cores() {
#if defined(__linux__)
  // The cores the process is allowed on (taskset, a container's share), not
  // all that the machine has.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

pipeline_shape shape_for_machine(unsigned most) {
  pipeline_shape shape;
  shape.threads = std::clamp(usable_cores(), 1u, std::max(1u, most));
  return shape;
}

block_pipeline::block_pipeline(table_file& file, const pipeline_shape& shape, format_block format)
    : file_(file),
      format_(std::move(format)),
      slots_(shape.blocks()),
      texts_(slots_),
      formatted_(slots_, 0) {
  for (unsigned i = 1; i < shape.threads; ++i) {
    try {
      helpers_.emplace_back(&block_pipeline::help, this);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started share the work
    }
  }
}

block_pipeline::~block_pipeline() {
  {
    const std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  stop();
}

bool block_pipeline::hand_on() {
  std::unique_lock lock(mutex_);
  if (failed_) return false;
  ++handed_;
  work_.notify_one();
  // With every slot in flight, the calling thread formats a block rather
  // than wait. It never writes: a write can take long, and the row loop
  // would stand still meanwhile.
  while (!failed_ && handed_ - written_ >= slots_) {
    if (claimed_ < handed_) {
      format_next(lock);
      work_.notify_one();  // a helping thread may now write it
    } else {
      room_.wait(lock);
    }
  }
  filling_ = handed_ % slots_;
  return !failed_;
}

void block_pipeline::format_next(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t sequence = claimed_++;
  const std::size_t slot = static_cast<std::size_t>(sequence % slots_);
  lock.unlock();
  const block_text text = format_(slot, sequence);
  lock.lock();
  texts_[slot] = text;
  formatted_[slot] = 1;
}

void block_pipeline::finish() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop();
}

void block_pipeline::stop() {
  work_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
}

// A helping thread: writes the next block when its text is ready and no one
// else is writing, else formats the next block handed on, else waits. A
// helping thread that makes a block ready to be written (by formatting it,
// or by writing the one before) is awake to write it; new blocks, a block
// the calling thread formatted, and the end need a call.
void block_pipeline::help() {
  use_extended_precision();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quitting_ || failed_ || (stopping_ && written_ == handed_)) return;
    const std::size_t next_out = written_ % slots_;
    if (!writing_ && written_ < claimed_ && formatted_[next_out]) {
      writing_ = true;
      const block_text block = texts_[next_out];
      lock.unlock();
      const bool written = file_.write(block.text.data(), block.text.size(), block.rows);
      lock.lock();
      writing_ = false;
      formatted_[next_out] = 0;
      if (written) {
        ++written_;
      } else {
        failed_ = true;
      }
      room_.notify_one();
      if (failed_ || (stopping_ && written_ == handed_)) work_.notify_all();
    } else if (claimed_ < handed_) {
      format_next(lock);
    } else {
      work_.wait(lock);
    }
  }
}

}  // namespace drag
