// A table's lines: a label and a field width for each column. Every line is
// its fields right-aligned in their widths, then a blank and a line feed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "table/general_format.h"

namespace drag {

template <std::size_t N>
struct table_layout {
  static constexpr std::size_t columns = N;
  std::array<const char*, N> labels;
  std::array<int, N> widths;
};

// The longest line of a layout: a field is as wide as its column, or as its
// label, or as the longest number with the blank kept before it.
template <std::size_t N>
constexpr std::size_t longest_line(const table_layout<N>& layout) {
  std::size_t length = 2;  // the closing blank and line feed
  for (std::size_t i = 0; i < N; ++i)
    length += std::max({static_cast<std::size_t>(layout.widths[i]), max_general_length + 1,
                        std::char_traits<char>::length(layout.labels[i])});
  return length;
}

// The length of every line, header included, of a layout in which every
// field holds its label and the longest number (with the blank before it)
// without growing: the longest line is then the widths alone. 0 when the
// lines of the layout may differ in length.
template <std::size_t N>
constexpr std::size_t fixed_line_length(const table_layout<N>& layout) {
  std::size_t length = 2;  // the closing blank and line feed
  for (const int width : layout.widths) length += static_cast<std::size_t>(width);
  return longest_line(layout) == length ? length : 0;
}

// Writes the header line at out; returns its end.
template <std::size_t N>
char* put_header(char* out, const table_layout<N>& layout) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t length = std::strlen(layout.labels[i]);
    const auto width = static_cast<std::size_t>(layout.widths[i]);
    for (std::size_t pad = length; pad < width; ++pad) *out++ = ' ';
    std::memcpy(out, layout.labels[i], length);
    out += length;
  }
  *out++ = ' ';
  *out++ = '\n';
  return out;
}

// Writes one row at out (longest_line(layout) + general_slack bytes of
// room) in the given field layout; returns its end. Every field but the
// first keeps a blank before its text. The loop is unrolled, so that each
// field's width and whether it follows another are constants in the row
// loops.
template <field_layout how, std::size_t N>
[[gnu::always_inline]] inline char* put_row_as(char* out, const std::array<double, N>& values,
                                               const table_layout<N>& layout) {
#pragma GCC unroll 16
  for (std::size_t i = 0; i < N; ++i)
    out = put_field<how>(out, values[i], layout.widths[i], i > 0 ? 1 : 0);
  *out++ = ' ';
  *out++ = '\n';
  return out;
}

// The row in the layout this processor is given: both layouts are built in
// where it is called, and a flag set once at start chooses one for each
// row; nothing is chosen for each field.
template <std::size_t N>
[[gnu::always_inline]] inline char* put_row(char* out, const std::array<double, N>& values,
                                            const table_layout<N>& layout) {
  return detail::shuffled_fields ? put_row_as<field_layout::shuffled>(out, values, layout)
                                 : put_row_as<field_layout::plain>(out, values, layout);
}

}  // namespace drag
