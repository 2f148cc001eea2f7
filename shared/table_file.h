// The table file: written to a temporary file beside it in large blocks, and
// put in the table's place only once it is complete, so that a run that
// fails or is interrupted leaves the earlier table as it was.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <memory>
#include <string>

#include "general_format.h"

namespace drag {

class table_file {
 public:
  table_file() = default;
  table_file(const table_file&) = delete;
  table_file& operator=(const table_file&) = delete;
  // Removes the temporary file of a table that was not committed.
  ~table_file();

  // Creates the temporary file. On failure, says why on standard error.
  bool open(const char* name);

  // Room for one line of at most max_line bytes at cursor(). False, after
  // saying why on standard error, once a write has failed.
  static constexpr std::size_t max_line = 512;
  bool make_room() { return limit_ - cursor_ >= static_cast<std::ptrdiff_t>(max_line) || flush(); }
  char* cursor() const { return cursor_; }
  void advance_to(char* end) { cursor_ = end; }

  // Writes what is left, closes the file and puts it in the table's place.
  // On failure, says why on standard error and removes the temporary file.
  bool commit();

 private:
  bool flush();
  bool fail(const char* what, int error);
  void discard();

  std::string name_;
  std::string temporary_;
  int descriptor_ = -1;
  std::unique_ptr<char[]> buffer_;
  char* cursor_ = nullptr;
  char* limit_ = nullptr;
};

// A table layout: a label and a field width for each column. Every line is
// its fields right-aligned in their widths, then a blank and a line feed.
template <std::size_t N>
struct table_layout {
  std::array<const char*, N> labels;
  std::array<int, N> widths;
};

template <std::size_t N>
bool write_header(table_file& table, const table_layout<N>& layout) {
  if (!table.make_room()) return false;
  char* p = table.cursor();
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t length = std::strlen(layout.labels[i]);
    const auto width = static_cast<std::size_t>(layout.widths[i]);
    for (std::size_t pad = length; pad < width; ++pad) *p++ = ' ';
    std::memcpy(p, layout.labels[i], length);
    p += length;
  }
  *p++ = ' ';
  *p++ = '\n';
  table.advance_to(p);
  return true;
}

// One row, written field by field, so that the loop writing it can put other
// work between the fields: the next step of an integration is a long chain
// of dependent operations, and the processor computes it while it formats
// the fields placed after each of its parts. Room for the row must have
// been made. Every call is inlined, so the field count and widths are
// constants in the loop.
template <std::size_t N>
class table_row {
 public:
  static_assert(N * 40 + 2 <= table_file::max_line, "a row must fit in one line's room");

  [[gnu::always_inline]] table_row(table_file& table, const table_layout<N>& layout)
      : table_(table), widths_(layout.widths), end_(table.cursor()) {}

  // The next field, right-aligned in its width; every field but the first
  // keeps a blank before its text.
  [[gnu::always_inline]] void put(double value) {
    end_ = put_field(end_, value, widths_[next_], next_ > 0 ? 1 : 0);
    ++next_;
  }

  // Ends the line once every field is in.
  [[gnu::always_inline]] void finish() {
    assert(next_ == N);
    *end_++ = ' ';
    *end_++ = '\n';
    table_.advance_to(end_);
  }

 private:
  table_file& table_;
  const std::array<int, N>& widths_;
  char* end_;
  std::size_t next_ = 0;
};

}  // namespace drag
