// Reading a drag-verlet or drag-compare table: its layout from the header
// line, then its rows, each number with the unit of its sixth significant
// digit, which is how far the printed value may lie from the table's own
// (half a unit either way). Platform-free: the file is read with the
// standard library alone, from a file its caller has opened, which can be
// read again from its start (see the companion's platform.h for tables on
// pipes).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace drag::figures {

enum class table_kind { verlet, compare };

// The words of the header line of each program's table, one blank apart:
// "X Y Xv Yv" for drag-verlet's.
std::string header_words(table_kind kind);

// A number as the table prints it: its value and one unit of its last
// (sixth significant) digit; 0 for a value printed as 0, which is exact.
struct printed {
  double value = 0;
  double unit = 0;
};

// The unit of the last of six significant digits of the text of a number
// in C's %g notation, from the text itself.
double sixth_digit_unit(const char* first, const char* last);

// What went wrong reading a table, for the caller to put into words.
enum class table_problem {
  none,
  missing,         // no such file (for the caller that opens it)
  unreadable,      // it cannot be opened or read
  unknown_layout,  // its first line is not a header of the programs
  no_rows,         // nothing below the header
  short_row,       // a row with too few or too many numbers
  not_a_number,    // a row with a word that is no number
  not_finite,      // a row with inf or nan: an integration gone unstable
};

class table_text {
 public:
  // Reads the table's header from the start of `file`, which stays the
  // caller's.
  explicit table_text(std::FILE* file);

  table_problem problem() const { return problem_; }
  table_kind kind() const { return kind_; }
  std::size_t columns() const { return kind_ == table_kind::verlet ? 4 : 8; }

  // The next row into `row` (its first columns()); false at the end or on a
  // problem. rows() is then the count read; a short row's number and count
  // are in bad_row() and bad_count().
  bool next(std::array<printed, 8>& row);
  std::uint64_t rows() const { return rows_; }
  // The text of the row last read, without its line end.
  const std::string& line() const { return line_; }
  std::uint64_t bad_row() const { return bad_row_; }
  std::size_t bad_count() const { return bad_count_; }

  // Back to the first row, for a second pass.
  bool rewind();

 private:
  bool read_line(std::string& line);

  std::FILE* file_;
  table_problem problem_ = table_problem::none;
  table_kind kind_ = table_kind::verlet;
  std::uint64_t rows_ = 0;
  std::uint64_t bad_row_ = 0;
  std::size_t bad_count_ = 0;
  long first_row_at_ = 0;
  std::string line_;
  std::vector<char> buffer_;
  std::size_t buffer_at_ = 0;
  std::size_t buffer_end_ = 0;
  bool at_end_ = false;
};

}  // namespace drag::figures
