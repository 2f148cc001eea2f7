// The table writer: the row loop on the calling thread records the values
// of a block of rows in a slot of a ring and hands the block on; other
// threads turn blocks into text and write the texts out in order, one thread
// at a time. With no other thread the calling thread does all of it in the
// same ring, with the same header, row numbers and writes: it formats each
// row when the next one comes, and writes as a helping thread would. The
// bytes are the same for any number of threads, block size and ring size.
//
// The table part (shared/table/): the number format, the layouts, this
// pipeline, the table's file and its size. It uses the physics part (the
// step counter, the x87 precision of its threads) and nothing of the
// console's: what fails and how far a table has got it reports to its
// caller, which says so to the user.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>

#include "physics/step_count.h"
#include "table/pipeline_threads.h"
#include "table/streamed_rows.h"
#include "table/table_file.h"
#include "table/table_layout.h"

namespace drag {

// The most threads one pipeline runs, the calling thread's included, and
// the most slots of its ring.
inline constexpr unsigned most_threads = 16;
inline constexpr std::size_t most_slots = 32;

// Where a row's printed values are made from what the row loop records
// (the closed form's point, say): by the row loop's own thread as it
// records the row, or by the thread that formats the row. `automatic`: on
// the row loop's thread where at most one other thread helps (that one
// then has the formatting and the writing, the row loop's integrations
// leave room for more beside their chains of dependent steps), else where
// the rows are formatted, spread over the threads.
enum class printing { automatic, on_row_thread, where_formatted };

// How the work is spread: threads in all, the calling thread's included (1:
// no thread is started), rows in a block, and blocks in the ring.
struct pipeline_shape {
  unsigned threads = 1;
  std::size_t block_rows = 2048;
  // Blocks in flight at once: being filled, formatted, waiting to be
  // written, being written. Deep enough that a thread that sleeps while it
  // has nothing to do comes back to find the ring neither empty nor full,
  // and that the texts of the blocks waiting make whole writes (see below).
  std::size_t ring = 16;
  printing print = printing::automatic;

  std::size_t slots() const { return std::clamp<std::size_t>(ring, 1, most_slots); }
};

// As many threads as the usable cores, and no more than `most`.
pipeline_shape shape_for_machine(unsigned most);

// The ring's state and the threads. Blocks are numbered in the order they
// are handed on; block k lives in slot k % slots while it is filled,
// formatted and written. Each count below only grows and is stored by one
// side at a time: the calling thread hands blocks on by storing `handed`
// and never waits for another thread unless every slot is in flight. The
// other threads look at the counts, format the next block handed on, and
// write: whichever of them finds the next block to be written ready takes
// the writing over, and writes it and the ready ones after it in order.
// A thread with nothing to do waits (idle_wait, pipeline_threads.h) and looks again.
//
// The texts go out half a mebibyte of the file at a time, each write ending
// at a whole multiple of that from the file's start, gathered from the texts
// of blocks one after the other: Linux's page cache then keeps each in one
// large folio, and on ext4 the kernel takes about a tenth less time for such
// writes than for a write of each block's text (measured on Linux 6.18).
// With a mebibyte a write the tables of gigabytes took a third longer
// instead, as the kernel found fewer free blocks of memory that large.
class block_pipeline {
 public:
  // Each write ends at a multiple of this from the file's start.
  static constexpr std::size_t write_span = std::size_t{1} << 19;

  // A block's text, which lives in its slot until the block has been
  // written, and the rows it holds.
  struct block_text {
    std::string_view text;
    std::size_t rows = 0;
  };
  // Completes the text of the block in `slot` of the table writer `owner`:
  // what the calling thread has not formatted of it.
  using format_block = block_text (*)(const void* owner, std::size_t slot);

  // Starts shape.threads - 1 threads, or as many of them as can be had.
  // The first of them maps `ahead` in (map_in, pipeline_threads.h) before
  // it helps: memory the calling thread is to fill.
  block_pipeline(table_file& file, const pipeline_shape& shape, format_block format,
                 const void* owner, memory_span ahead = {});
  block_pipeline(const block_pipeline&) = delete;
  block_pipeline& operator=(const block_pipeline&) = delete;
  // Stops every thread, abandoning blocks not yet written.
  ~block_pipeline();

  // The slot the calling thread fills now.
  std::size_t filling() const { return filling_; }
  // No other thread was started: the calling thread does all the work.
  bool alone() const { return helper_count_ == 0; }

  // The block in filling() is complete: hands it on. Formats blocks handed
  // on while every slot is in flight, but never writes: a write can take
  // long, and the row loop would stand still meanwhile. Alone, completes
  // the block's text and writes what makes whole writes. False once a write
  // has failed.
  bool hand_on();

  // Formats and writes, with the other threads, until every block handed
  // on has been written (or a write has failed), and stops the threads.
  void finish();

 private:
  // Claims the next block handed on and not yet claimed, and formats it.
  // False when there is none.
  bool format_next();
  // Writes the next blocks in order while they are ready, unless another
  // thread is writing. False when it wrote none.
  bool write_ready();
  // With the writing taken: the next pieces whose blocks are ready. Sets
  // `waiting` to the block it could not go on without. False when it wrote
  // none.
  bool write_pieces(std::uint64_t& waiting);
  // What a helping thread does, and the calling thread once no rows come.
  void help();
  void stop();

  // A count of its own cache line, so that the stores of one side do not
  // slow down the loads of another's.
  struct alignas(64) count {
    std::atomic<std::uint64_t> value{0};
  };
  struct alignas(64) slot_state {
    // The number of the block whose text is ready in this slot, plus one.
    std::atomic<std::uint64_t> ready{0};
    block_text text;
  };

  table_file& file_;
  const format_block format_;
  const void* const owner_;
  const std::size_t slots_;
  std::size_t filling_ = 0;
  std::uint64_t handed_here_ = 0;  // the calling thread's own copy of handed_
  count handed_;                   // blocks handed on
  count claimed_;                  // blocks a thread has begun to format
  count written_;                  // blocks written whole, all in order
  // Of the writing, for the thread that has it: the bytes of the file
  // written, and of them the first bytes of block written_.
  std::uint64_t file_bytes_ = 0;
  std::size_t block_bytes_ = 0;
  std::atomic<bool> writing_{false};   // a thread is writing: the others leave it to it
  std::atomic<bool> failed_{false};    // a write failed
  std::atomic<bool> stopping_{false};  // no more blocks come: leave once all are written
  std::atomic<bool> quitting_{false};  // leave now
  std::array<slot_state, most_slots> states_;
  idle_wait idle_;
  std::array<std::thread, most_threads - 1> helpers_;
  unsigned helper_count_ = 0;
};

// A printed row just as the row loop computed it.
template <std::size_t N>
struct rows_as_computed {
  using row = std::array<double, N>;
  const row& operator()(const row& values, step_count) const { return values; }
};

// The table writer of one layout. `Print` turns what the row loop records
// for row k, a `Print::row` (no larger than the printed row, and copied as
// bytes), into the row's printed values: its `operator()(const row&,
// step_count k)` runs on the row loop's thread or where the row is
// formatted, as the shape's `print` says, so that what it computes from k
// alone may take no time from the row loop when other threads format. The
// slots hold the printed rows, which are formatted a block at a time.
template <const auto& layout, class Print>
class table_pipeline {
 public:
  using row = typename Print::row;
  using printed_row = std::array<double, std::decay_t<decltype(layout)>::columns>;
  static constexpr std::size_t line_room = longest_line(layout);
  // The printed row is the row recorded, and nothing need be made of it.
  static constexpr bool printed_as_recorded =
      std::is_same_v<Print, rows_as_computed<std::tuple_size_v<printed_row>>>;
  static_assert(printed_as_recorded ||
                    (sizeof(row) <= sizeof(printed_row) && std::is_trivially_copyable_v<row>),
                "a recorded row waits in its printed row's place until it is printed");
  // Rows a thread that works alone formats at once, as the rows after them
  // come (see add()): four of drag-compare's eight fields, one of
  // drag-verlet's four. On one core at 1e-6 (medians of 7 runs in turn)
  // drag-compare took 217 ms against 230 a row at a time, and
  // drag-verlet 128 ms four at a time against 127.
  static constexpr std::size_t together = std::tuple_size_v<printed_row> >= 8 ? 4 : 1;

  // Takes the memory of the slots and starts the threads of `shape`. With
  // too little memory for the ring, the calling thread works alone in one
  // slot; with too little even for that, has_memory() is false and nothing
  // else may be called. `file` must be open before the first add().
  table_pipeline(table_file& file, Print print, const pipeline_shape& shape)
      : file_(file),
        print_(std::move(print)),
        block_rows_(shape.block_rows),
        text_room_((shape.block_rows + 1) * line_room + general_slack),
        memory_(take_memory(wanted_slots(shape, text_room_), block_rows_, text_room_,
                            shape.threads > 1)),
        ramp_rows_(std::min<std::size_t>(256, block_rows_)),
        blocks_(file, granted(shape, memory_.slots), &format_block, this,
                {memory_.block.get(), memory_.bytes}),
        print_here_(blocks_.alone() || shape.print == printing::on_row_thread ||
                    (shape.print == printing::automatic && shape.threads <= 2)),
        stream_(!blocks_.alone()) {
    if (!has_memory()) return;
    begin_block();
    // The first block begins with the header: put there now where this
    // thread formats the rows as they come, else by whoever formats the
    // block, so that this thread's first store to the texts' memory (a
    // page of 2 MiB to clear) is not on the row loop's way.
    if (blocks_.alone()) text_end_ = put_header(text_end_, layout);
  }

  // The memory of the calling thread's slot at least could be had.
  bool has_memory() const { return memory_.slots > 0; }

  // The next row. False once a write has failed: the run should stop.
  bool add(const row& values) {
    if (stream_) {
      record<true>(values);
    } else {
      record<false>(values);
      // With no other thread, the rows before this one are formatted now,
      // `together` at a time: their values are long computed by then, and
      // the processor formats them while it works through the
      // integrations' next step, which does not wait for them. Rows of
      // many fields are formatted several a call, the layout's setup taken
      // once for them, as many as still fit beside that step.
      const auto at = static_cast<std::size_t>(next_ - block_begin_);
      if (at >= together && at % together == 0)
        text_end_ = put_rows<layout>(text_end_, next_ - together, together);
    }
    ++next_;
    return next_ != block_end_ || hand_on();
  }

  // Writes what is left and puts the table in place. False, with the
  // file's error() set, when the table could not be written.
  bool finish() {
    // The first block carries the header, even with no rows.
    if (next_ != block_begin_ || !started_) hand_on();
    blocks_.finish();
    return file_.commit();
  }

 private:
  // The rows and texts of the slots, and how many slots they are for (0:
  // none could be had).
  struct slot_memory {
    ring_memory block;  // the rows, then the texts
    std::size_t bytes = 0;
    printed_row* rows = nullptr;
    char* texts = nullptr;
    std::size_t slots = 0;
  };

  // Puts what the row loop records of a row in its place, printed if it is
  // printed here: `streamed` past the caches where other threads format it
  // (streamed_rows.h), else with plain stores, as this thread formats it at
  // the next row.
  template <bool streamed>
  void record(const row& values) {
    if constexpr (printed_as_recorded) {
      store<streamed>(values);
    } else if (print_here_) {
      store<streamed>(print_(values, first_row_ + static_cast<step_count>(next_ - block_begin_)));
    } else {
      if constexpr (streamed && streamable(sizeof(printed_row)) && streamable(sizeof(row)))
        stream_bytes(next_, &values, sizeof values);
      else
        std::memcpy(static_cast<void*>(next_), &values, sizeof values);
    }
  }
  template <bool streamed>
  void store(const printed_row& values) {
    if constexpr (streamed && streamable(sizeof(printed_row)))
      stream_bytes(next_, &values, sizeof values);
    else
      *next_ = values;
  }

  // What a block handed on holds, for whoever completes its text.
  struct slot_plan {
    step_count first = 0;       // the number of its first row
    std::size_t rows = 0;       // rows recorded
    std::size_t formatted = 0;  // of them already in the text
    char* text_end = nullptr;   // of the text so far
    bool header = false;        // the text begins with the header, not yet there
  };

  // The rows and texts of `slots` slots in one block of memory (see
  // take_ring_memory), or of one slot where that cannot be had.
  static slot_memory take_memory(std::size_t slots, std::size_t block_rows, std::size_t text_room,
                                 bool shared) {
    static_assert(std::is_trivially_default_constructible_v<printed_row> &&
                  std::is_trivially_destructible_v<printed_row> && alignof(printed_row) <= 64);
    for (;;) {
      const std::size_t row_count = slots * block_rows;
      // The texts from the next 64 bytes on.
      const std::size_t rows_bytes = (row_count * sizeof(printed_row) + 63) / 64 * 64;
      const std::size_t bytes = rows_bytes + slots * text_room;
      ring_memory block = take_ring_memory(bytes, shared && slots > 1);
      if (block) {
        char* const begin = block.get();
        // The rows' lives begin here; they hold nothing until recorded.
        auto* const rows = reinterpret_cast<printed_row*>(begin);
        std::uninitialized_default_construct_n(rows, row_count);
        return {std::move(block), bytes, rows, begin + rows_bytes, slots};
      }
      if (slots == 1) return {};
      slots = 1;
    }
  }

  // The ring's slots where other threads are to help; alone, no more than
  // hold a whole write and the block being filled, so that the texts stay
  // in the processor's caches.
  static std::size_t wanted_slots(const pipeline_shape& shape, std::size_t text_room) {
    if (shape.threads > 1) return shape.slots();
    return std::min(shape.slots(), block_pipeline::write_span / text_room + 2);
  }

  // The shape the memory allows: no other thread without the ring's.
  static pipeline_shape granted(pipeline_shape shape, std::size_t slots) {
    if (slots < shape.slots()) shape.threads = 1;
    shape.ring = std::max<std::size_t>(slots, 1);
    return shape;
  }

  static block_pipeline::block_text format_block(const void* owner, std::size_t slot) {
    return static_cast<const table_pipeline*>(owner)->complete(slot);
  }

  char* text_begin(std::size_t slot) const { return memory_.texts + slot * text_room_; }
  printed_row* rows_begin(std::size_t slot) const { return memory_.rows + slot * block_rows_; }

  void begin_block() {
    const std::size_t slot = blocks_.filling();
    block_begin_ = next_ = rows_begin(slot);
    block_end_ = block_begin_ + ramp_rows_;
    text_end_ = text_begin(slot);
  }

  bool hand_on() {
    if (stream_) streamed_rows_done();
    const auto rows = static_cast<std::size_t>(next_ - block_begin_);
    plans_[blocks_.filling()] = {first_row_, rows,
                                 blocks_.alone() && rows > 0 ? (rows - 1) / together * together : 0,
                                 text_end_, !started_ && !blocks_.alone()};
    started_ = true;
    const bool going_on = blocks_.hand_on();
    first_row_ += static_cast<step_count>(rows);
    ramp_rows_ = std::min(2 * ramp_rows_, block_rows_);
    begin_block();
    return going_on;
  }

  // The text of a block handed on, completed where its plan leaves off: on
  // any thread, the calling one's included.
  block_pipeline::block_text complete(std::size_t slot) const {
    const slot_plan& plan = plans_[slot];
    printed_row* const rows = rows_begin(slot);
    if constexpr (!printed_as_recorded) {
      // Each recorded row, read before its place is overwritten, printed.
      if (!print_here_) {
        for (std::size_t i = plan.formatted; i < plan.rows; ++i) {
          row recorded;
          std::memcpy(&recorded, static_cast<const void*>(&rows[i]), sizeof recorded);
          rows[i] = print_(recorded, plan.first + static_cast<step_count>(i));
        }
      }
    }
    char* const rows_text = plan.header ? put_header(plan.text_end, layout) : plan.text_end;
    char* const out =
        put_rows<layout>(rows_text, rows + plan.formatted, plan.rows - plan.formatted);
    char* const begin = text_begin(slot);
    return {{begin, static_cast<std::size_t>(out - begin)}, plan.rows};
  }

  table_file& file_;
  const Print print_;
  const std::size_t block_rows_;
  const std::size_t text_room_;
  const slot_memory memory_;
  std::array<slot_plan, most_slots> plans_{};
  // Of the block being filled.
  printed_row* block_begin_ = nullptr;
  printed_row* block_end_ = nullptr;
  printed_row* next_ = nullptr;
  char* text_end_ = nullptr;  // of its text, when the calling thread formats it
  step_count first_row_ = 0;  // the number of its first row
  // Its rows at most: the first blocks are short, so that their text is
  // ready, and the writing begins, soon after the first rows.
  std::size_t ramp_rows_;
  bool started_ = false;  // a block has been handed on
  // Last but one, so that its threads start once the rest is made and are
  // stopped before the rest is taken down.
  block_pipeline blocks_;
  // The printed values are made as the row is recorded (always so alone).
  const bool print_here_;
  // Other threads format the rows, which are streamed past the caches;
  // else this thread formats each as the next one comes.
  const bool stream_;
};

}  // namespace drag
