#include "table/table_pipeline.h"

#include <algorithm>
#include <system_error>

#include "physics/x87_precision.h"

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
  // The first thread writes; with a thread or more besides, those format
  // and the writer does nothing else, so that the next text goes out as
  // soon as it is ready.
  for (unsigned i = 1; i < shape.threads; ++i) {
    try {
      if (i == 1) {
        helpers_.emplace_back(&block_pipeline::write_blocks, this);
      } else {
        helpers_.emplace_back(&block_pipeline::format_blocks, this);
      }
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started share the work
    }
  }
  const std::lock_guard lock(mutex_);
  writer_formats_ = helpers_.size() == 1;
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
  (writer_formats_ ? writable_ : formattable_).notify_one();
  // With every slot in flight, the calling thread formats a block rather
  // than wait. It never writes: a write can take long, and the row loop
  // would stand still meanwhile.
  while (!failed_ && handed_ - written_ >= slots_) {
    if (claimed_ < handed_) {
      format_next(lock);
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
  if (sequence == written_) writable_.notify_one();
}

void block_pipeline::finish() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop();
}

void block_pipeline::stop() {
  writable_.notify_all();
  formattable_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
  helpers_.clear();
}

// The writing thread: the blocks' texts in order, each once it is ready;
// when it is the only helping thread, it formats the blocks too.
void block_pipeline::write_blocks() {
  use_extended_precision();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quitting_ || failed_ || (stopping_ && written_ == handed_)) return;
    const std::size_t next_out = written_ % slots_;
    if (written_ < claimed_ && formatted_[next_out]) {
      const block_text block = texts_[next_out];
      lock.unlock();
      const bool written = file_.write(block.text.data(), block.text.size(), block.rows);
      lock.lock();
      formatted_[next_out] = 0;
      if (written) {
        ++written_;
      } else {
        failed_ = true;
        formattable_.notify_all();
      }
      room_.notify_one();
    } else if (writer_formats_ && claimed_ < handed_) {
      format_next(lock);
    } else {
      writable_.wait(lock);
    }
  }
}

// A formatting thread: the next block handed on, while there is one.
void block_pipeline::format_blocks() {
  use_extended_precision();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (quitting_ || failed_ || (stopping_ && claimed_ == handed_)) return;
    if (claimed_ < handed_) {
      format_next(lock);
    } else {
      formattable_.wait(lock);
    }
  }
}

}  // namespace drag
