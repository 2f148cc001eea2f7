// The table writer: the row loop on the calling thread computes the values
// of a block of rows and hands the block on; other threads turn blocks into
// text, and one at a time writes the texts out in order. The bytes are the
// same for any number of threads and any block size; with one thread the
// calling thread formats each row as it comes and writes the text itself.
//
// The table part (shared/table/): the number format, the layouts, this
// pipeline, the table's file and its size. It uses the physics part (the
// step counter, the x87 precision of its threads) and nothing of the
// console's: what fails and how far a table has got it reports to its
// caller, which says so to the user.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "physics/step_count.h"
#include "table/table_file.h"
#include "table/table_layout.h"

namespace drag {

// How the work is spread: threads in all, the calling thread's included (1:
// no thread is started), and rows in a block.
struct pipeline_shape {
  unsigned threads = 1;
  std::size_t block_rows = 4096;

  // Blocks that take memory at once: one being filled, one being formatted
  // by each other thread, one being written, and as many again waiting, so
  // that a block that takes longer to format holds up no one.
  std::size_t blocks() const { return threads > 1 ? 2 * static_cast<std::size_t>(threads) : 1; }
};

// The cores this process may run on, at least 1.
unsigned usable_cores();

// As many threads as the usable cores, and no more than `most`.
pipeline_shape shape_for_machine(unsigned most);

// The blocks in their slots, what state each one is in, and the threads.
// Blocks are numbered in the order they are handed on; block k lives in
// slot k % slots while it is filled, formatted and written.
class block_pipeline {
 public:
  // A block's text, which lives in its slot until the block has been
  // written, and the rows it holds.
  struct block_text {
    std::string_view text;
    std::size_t rows = 0;
  };
  // Turns the block in `slot`, the block numbered `sequence`, into its text.
  using format_block = std::function<block_text(std::size_t slot, std::uint64_t sequence)>;

  block_pipeline(table_file& file, const pipeline_shape& shape, format_block format);
  block_pipeline(const block_pipeline&) = delete;
  block_pipeline& operator=(const block_pipeline&) = delete;
  // Stops every thread, abandoning blocks not yet written.
  ~block_pipeline();

  // The slot the calling thread fills now.
  std::size_t filling() const { return filling_; }
  // No other thread was started: the calling thread does all the work and
  // uses none of this class but the slots' memory.
  bool alone() const { return helpers_.empty(); }

  // The block in filling() is complete: hands it on, then formats blocks
  // handed on until the next slot is free. False once a write has failed.
  // Not when alone().
  bool hand_on();

  // Waits for every block handed on to be written (or for a write to
  // fail) and stops the threads.
  void finish();

 private:
  void write_blocks();
  void format_blocks();
  // Formats the next block handed on, the lock released meanwhile.
  void format_next(std::unique_lock<std::mutex>& lock);
  void stop();

  table_file& file_;
  format_block format_;
  std::size_t slots_;
  std::size_t filling_ = 0;

  std::mutex mutex_;
  std::condition_variable writable_;     // for the writing thread
  std::condition_variable formattable_;  // for the formatting threads
  std::condition_variable room_;         // for the calling thread: a slot written
  std::uint64_t handed_ = 0;       // blocks handed on
  std::uint64_t claimed_ = 0;      // blocks a thread has begun to format
  std::uint64_t written_ = 0;      // blocks written, all in order
  std::vector<block_text> texts_;  // of each slot, once formatted
  std::vector<char> formatted_;    // 1 for a slot whose text is ready
  bool writer_formats_ = false;    // no thread but the writer helps
  bool failed_ = false;
  bool stopping_ = false;  // no more blocks come: leave once all are written
  bool quitting_ = false;  // leave now
  std::vector<std::thread> helpers_;
};

// A printed row just as the row loop computed it.
template <std::size_t N>
struct rows_as_computed {
  using row = std::array<double, N>;
  const row& operator()(const row& values, step_count) const { return values; }
};

// The table writer of one layout. `Print` turns what the row loop records
// for row k, a `Print::row`, into the row's printed values: its
// `operator()(const row&, step_count k)` runs where the row is formatted, so
// that what it computes from k alone takes no time from the row loop when
// other threads format.
template <const auto& layout, class Print>
class table_pipeline {
 public:
  using row = typename Print::row;
  static constexpr std::size_t line_room = longest_line(layout);

  // The file must be open; the header goes out with the first rows.
  table_pipeline(table_file& file, Print print, const pipeline_shape& shape)
      : file_(file),
        print_(std::move(print)),
        block_rows_(shape.block_rows),
        text_room_((shape.block_rows + 1) * line_room + general_slack),
        rows_(shape.blocks() * shape.block_rows),
        counts_(shape.blocks()),
        texts_(new char[shape.blocks() * text_room_]),
        blocks_(file, shape, [this](std::size_t slot, std::uint64_t sequence) {
          return format(slot, sequence);
        }) {
    begin_block();
    text_next_ = put_header(texts_.get(), layout);
    text_limit_ = texts_.get() + text_room_ - line_room - general_slack;
  }

  // The next row. False once a write has failed: the run should stop.
  bool add(const row& values) {
    if (blocks_.alone()) return format_behind(values);
    *next_++ = values;
    return next_ != block_end_ || hand_on();
  }

  // Writes what is left and puts the table in place. False, with the
  // file's error() set, when the table could not be written.
  bool finish() {
    if (blocks_.alone()) {
      if (holding_) format_held();
      write_text();
    } else {
      // The first block carries the header, even with no rows.
      if (next_ != block_begin_ || !started_) hand_on();
      blocks_.finish();
    }
    return file_.commit();
  }

 private:
  // With no other thread, a row is formatted when the next one comes: its
  // values are long computed by then, and the processor formats them while
  // it works through the integrations' next step, which does not wait for
  // them. The text goes out a block's worth at a time.
  bool format_behind(const row& values) {
    const bool going_on = !holding_ || format_held();
    held_ = values;
    holding_ = true;
    return going_on;
  }

  bool format_held() {
    text_next_ = put_row(text_next_, print_(held_, rows_formatted_++), layout);
    return text_next_ < text_limit_ || write_text();
  }

  bool write_text() {
    char* const begin = texts_.get();
    const auto rows = static_cast<std::uint64_t>(rows_formatted_ - rows_written_);
    const bool written = file_.write(begin, static_cast<std::size_t>(text_next_ - begin), rows);
    text_next_ = begin;
    rows_written_ = rows_formatted_;
    return written;
  }

  void begin_block() {
    block_begin_ = next_ = &rows_[blocks_.filling() * block_rows_];
    block_end_ = block_begin_ + block_rows_;
  }

  bool hand_on() {
    counts_[blocks_.filling()] = static_cast<std::size_t>(next_ - block_begin_);
    started_ = true;
    const bool going_on = blocks_.hand_on();
    begin_block();
    return going_on;
  }

  // On a formatting thread. The first block begins with the header.
  typename block_pipeline::block_text format(std::size_t slot, std::uint64_t sequence) const {
    char* const begin = texts_.get() + slot * text_room_;
    char* out = sequence == 0 ? put_header(begin, layout) : begin;
    const row* const rows = &rows_[slot * block_rows_];
    const auto first = static_cast<step_count>(sequence * block_rows_);
    for (std::size_t i = 0; i < counts_[slot]; ++i)
      out = put_row(out, print_(rows[i], first + static_cast<step_count>(i)), layout);
    return {{begin, static_cast<std::size_t>(out - begin)}, counts_[slot]};
  }

  table_file& file_;
  const Print print_;
  const std::size_t block_rows_;
  const std::size_t text_room_;
  std::vector<row> rows_;
  std::vector<std::size_t> counts_;
  std::unique_ptr<char[]> texts_;
  // Of the block being filled.
  row* block_begin_ = nullptr;
  row* block_end_ = nullptr;
  row* next_ = nullptr;
  bool started_ = false;  // a block has been handed on
  // Of the text when no other thread formats.
  char* text_next_ = nullptr;
  char* text_limit_ = nullptr;
  step_count rows_formatted_ = 0;
  step_count rows_written_ = 0;
  row held_{};
  bool holding_ = false;  // held_ is a row not yet formatted
  // Last, so that its threads start once the rest is made and are stopped
  // before the rest is taken down.
  block_pipeline blocks_;
};

}  // namespace drag
