#include "table/table_pipeline.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "physics/x87_precision.h"

namespace drag {

pipeline_shape shape_for_machine(unsigned most) {
  pipeline_shape shape;
  shape.threads = std::clamp(usable_cores(), 1u, std::max(1u, most));
  return shape;
}

block_pipeline::block_pipeline(table_file& file, const pipeline_shape& shape, format_block format,
                               const void* owner, memory_span ahead)
    : file_(file), format_(format), owner_(owner), slots_(shape.slots()) {
  const unsigned threads = std::min(shape.threads, most_threads);
  for (; helper_count_ + 1 < threads; ++helper_count_) {
    try {
      const memory_span to_map = helper_count_ == 0 ? ahead : memory_span{};
      helpers_[helper_count_] = std::thread([this, to_map] {
        map_in(to_map);
        use_extended_precision();
        help();
      });
      start_apart(helpers_[helper_count_]);
    } catch (const std::exception&) {
      break;  // no more threads to be had: the ones started share the work
    }
  }
}

block_pipeline::~block_pipeline() {
  quitting_.store(true, std::memory_order_release);
  idle_.tell();
  stop();
}

bool block_pipeline::hand_on() {
  handed_.value.store(++handed_here_, std::memory_order_release);
  if (alone()) {
    format_next();
    write_ready();
  } else {
    idle_.tell();
    for (unsigned waits = 0;;) {
      const std::uint64_t seen = idle_.seen();
      if (handed_here_ - written_.value.load(std::memory_order_acquire) < slots_) break;
      if (failed_.load(std::memory_order_acquire)) return false;
      if (format_next())
        waits = 0;
      else
        idle_.wait(seen, waits++);
    }
  }
  filling_ = static_cast<std::size_t>(handed_here_ % slots_);
  return !failed_.load(std::memory_order_acquire);
}

void block_pipeline::finish() {
  stopping_.store(true, std::memory_order_release);
  idle_.tell();
  help();
  stop();
}

void block_pipeline::stop() {
  for (unsigned i = 0; i < helper_count_; ++i) helpers_[i].join();
  helper_count_ = 0;
}

bool block_pipeline::format_next() {
  std::uint64_t sequence = claimed_.value.load(std::memory_order_relaxed);
  do {
    // The rows of every block below this count are recorded.
    if (sequence >= handed_.value.load(std::memory_order_acquire)) return false;
  } while (
      !claimed_.value.compare_exchange_weak(sequence, sequence + 1, std::memory_order_relaxed));
  const auto slot = static_cast<std::size_t>(sequence % slots_);
  slot_state& state = states_[slot];
  state.text = format_(owner_, slot);
  // Sequentially consistent, as is the writer's look after it lets the
  // writing go: of a block made ready and a writer leaving, one of the two
  // threads sees the other's store, and the block is written.
  state.ready.store(sequence + 1);
  // For the threads that write, when the row loop formatted it.
  idle_.tell();
  return true;
}

bool block_pipeline::write_ready() {
  bool wrote = false;
  for (;;) {
    bool idle = false;
    if (!writing_.compare_exchange_strong(idle, true)) return wrote;
    std::uint64_t waiting = 0;
    wrote = write_pieces(waiting) || wrote;
    writing_.store(false);
    if (wrote) idle_.tell();
    // The block this thread waited for, made ready since by a thread that
    // found the writing taken, is written now.
    if (failed_.load(std::memory_order_acquire) ||
        states_[waiting % slots_].ready.load() != waiting + 1)
      return wrote;
  }
}

bool block_pipeline::write_pieces(std::uint64_t& waiting) {
  bool wrote = false;
  for (;;) {
    // Once no more blocks come, handed_ is final.
    const bool last = stopping_.load(std::memory_order_acquire);
    const std::uint64_t handed = handed_.value.load(std::memory_order_acquire);
    const std::uint64_t first = written_.value.load(std::memory_order_relaxed);
    const std::size_t room = write_span - static_cast<std::size_t>(file_bytes_ % write_span);
    // What is ready up to the next multiple of write_span: a piece of each
    // block.
    std::array<std::string_view, most_slots> pieces;
    std::size_t taken = 0;
    std::size_t bytes = 0;
    std::size_t part = block_bytes_;
    std::uint64_t rows = 0;  // of the blocks written whole
    std::uint64_t next = first;
    for (; next < handed && bytes < room; ++next) {
      const slot_state& state = states_[next % slots_];
      if (state.ready.load(std::memory_order_acquire) != next + 1) break;
      const std::string_view rest = state.text.text.substr(part);
      const std::string_view piece = pieces[taken++] = rest.substr(0, room - bytes);
      bytes += piece.size();
      if (piece.size() < rest.size()) {
        part += piece.size();
        break;
      }
      part = 0;
      rows += state.text.rows;
    }
    waiting = next;
    // Less than up to the next multiple goes out only when no more can
    // come: at the end of the table, or with every slot holding a block
    // to be written (a ring of short blocks may hold less).
    if (bytes < room && !(next == handed && (last || handed - first >= slots_))) return wrote;
    if (bytes == 0) return wrote;
    if (!file_.write(pieces.data(), taken, rows)) {
      failed_.store(true, std::memory_order_release);
      return true;
    }
    file_bytes_ += bytes;
    block_bytes_ = part;
    if (next != first) written_.value.store(next, std::memory_order_release);
    wrote = true;
  }
}

// Until every block handed on is written: the next blocks in order while
// they are ready, else the next block to format, else a wait.
void block_pipeline::help() {
  for (unsigned waits = 0;;) {
    const std::uint64_t seen = idle_.seen();
    if (quitting_.load(std::memory_order_acquire) || failed_.load(std::memory_order_acquire))
      return;
    // Once no more blocks come, handed_ is final.
    const bool last = stopping_.load(std::memory_order_acquire);
    if (write_ready()) {
      waits = 0;
      continue;
    }
    if (format_next()) {
      write_ready();
      waits = 0;
      continue;
    }
    if (last && written_.value.load(std::memory_order_acquire) ==
                    handed_.value.load(std::memory_order_acquire))
      return;
    idle_.wait(seen, waits++);
  }
}

}  // namespace drag
