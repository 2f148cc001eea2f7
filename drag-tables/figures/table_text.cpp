/*
 * Recognises a table by the words of its header line, then hands out its rows as numbers, each
 * with the unit of its last printed digit. The constructor reads the header and notes where the
 * first row begins; next() takes lines from read_line(), which cuts them out of a buffer refilled
 * from the file, and parses them word by word. A problem once set ends the reading for good:
 * next() returns false from then on, and rewind() restores the position and the row count but does
 * not clear it.
 */
#include "figures/table_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "figures/printed_number.h"
#include "fly.h"
#include "functia.h"

namespace drag::figures {
namespace {

// '\r' counts as blank, so a line ending in CR LF does not carry it into its last word.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a line, apart by white space.
template <class Each>
std::size_t for_each_word(const std::string& line, Each each) {
  std::size_t count = 0;
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end) {
    while (p < end && is_blank(*p)) ++p;
    if (p == end) break;
    const char* start = p;
    while (p < end && !is_blank(*p)) ++p;
    each(count++, start, p);
  }
  return count;
}

constexpr std::size_t read_size = 1 << 20;

}  // namespace

// The unit is 10^(exponent of the first nonzero digit − 5). In 123.456 that digit stands 3 places
// before the point, so its exponent is 2 and the unit 0.001; in 0.00123456 it stands 3 after, so
// −3 and 1e-8.
double sixth_digit_unit(const char* first, const char* last) {
  const char* p = first;
  if (p < last && (*p == '-' || *p == '+')) ++p;
  const char* e = p;
  while (e < last && *e != 'e' && *e != 'E') ++e;
  int exponent = 0;
  if (e < last) {
    // d.ddddde±XX: the exponent is that of the first digit.
    const char* x = e + 1;
    // std::from_chars takes a minus sign but no plus, so e+06 would otherwise leave the exponent
    // at 0.
    if (x < last && *x == '+') ++x;
    std::from_chars(x, last, exponent);
    return std::pow(10.0, exponent - 5);
  }
  // Fixed notation: the first nonzero digit's place.
  const char* point = p;
  while (point < e && *point != '.') ++point;
  const char* digit = p;
  while (digit < e && (*digit == '0' || *digit == '.')) ++digit;
  if (digit == e) return 0;  // 0, written only for an exact zero
  if (digit < point) {
    exponent = static_cast<int>(point - digit) - 1;
  } else {
    exponent = -static_cast<int>(digit - point);
  }
  return std::pow(10.0, exponent - 5);
}

namespace {

template <std::size_t N>
std::string words_of(const table_layout<N>& layout) {
  std::string words;
  for (const char* label : layout.labels) {
    if (!words.empty()) words += ' ';
    words += label;
  }
  return words;
}

}  // namespace

std::string header_words(table_kind kind) {
  return kind == table_kind::verlet ? words_of(two_trajectory_layout)
                                    : words_of(four_trajectory_layout);
}

table_text::table_text(std::FILE* file) : file_(file), buffer_(read_size) {
  if (file_ == nullptr || std::fseek(file_, 0, SEEK_SET) != 0) {
    problem_ = table_problem::unreadable;
    return;
  }
  std::string header;
  if (!read_line(header)) {
    problem_ = std::ferror(file_) ? table_problem::unreadable : table_problem::unknown_layout;
    return;
  }
  std::string words;
  for_each_word(header, [&](std::size_t i, const char* a, const char* b) {
    if (i > 0) words += ' ';
    words.append(a, b);
  });
  if (words == header_words(table_kind::verlet)) {
    kind_ = table_kind::verlet;
  } else if (words == header_words(table_kind::compare)) {
    kind_ = table_kind::compare;
  } else {
    problem_ = table_problem::unknown_layout;
    return;
  }
  // One more than the header's length, for the '\n' that read_line() drops; a '\r' is still in the
  // header and so is counted.
  first_row_at_ = static_cast<long>(header.size()) + 1;
}

bool table_text::read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (buffer_at_ == buffer_end_) {
      // A last line without '\n' is still a line; the call after it finds nothing and returns
      // false.
      if (at_end_) return !line.empty();
      buffer_end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
      buffer_at_ = 0;
      if (buffer_end_ == 0) {
        at_end_ = true;
        return !line.empty();
      }
    }
    const char* start = buffer_.data() + buffer_at_;
    const void* found = std::memchr(start, '\n', buffer_end_ - buffer_at_);
    if (found != nullptr) {
      const auto length = static_cast<std::size_t>(static_cast<const char*>(found) - start);
      line.append(start, length);
      buffer_at_ += length + 1;
      return true;
    }
    // The line runs past the buffer's end: keep this piece and join the rest to it after the next
    // read.
    line.append(start, buffer_end_ - buffer_at_);
    buffer_at_ = buffer_end_;
  }
}

bool table_text::next(std::array<printed, 8>& row) {
  if (problem_ != table_problem::none) return false;
  std::string& line = line_;
  if (!read_line(line)) {
    if (std::ferror(file_)) problem_ = table_problem::unreadable;
    if (rows_ == 0 && problem_ == table_problem::none) problem_ = table_problem::no_rows;
    return false;
  }
  const std::size_t wanted = columns();
  bool words_are_numbers = true, finite = true;
  const std::size_t count = for_each_word(line, [&](std::size_t i, const char* a, const char* b) {
    // Words past the last column are counted, so that the row is refused, but not stored: `row`
    // has room for only 8.
    if (i >= wanted) return;
    double value = 0;
    if (!read_printed_number(a, b, value)) {
      words_are_numbers = false;
      value = std::nan("");
    }
    // inf and nan are numbers the table's model overflowed to.
    finite = finite && std::isfinite(value);
    row[i] = {value, sixth_digit_unit(a, b)};
  });
  while (!line.empty() && (line.back() == '\r')) line.pop_back();
  if (count != wanted || !words_are_numbers || !finite) {
    problem_ = count != wanted      ? table_problem::short_row
               : !words_are_numbers ? table_problem::not_a_number
                                    : table_problem::not_finite;
    // Counted from 0 at the first row below the header, as it is the number of good rows before
    // this one.
    bad_row_ = rows_;
    bad_count_ = count;
    return false;
  }
  ++rows_;
  return true;
}

bool table_text::rewind() {
  if (file_ == nullptr || std::fseek(file_, first_row_at_, SEEK_SET) != 0) return false;
  buffer_at_ = buffer_end_ = 0;
  at_end_ = false;
  rows_ = 0;
  return true;
}

}  // namespace drag::figures
