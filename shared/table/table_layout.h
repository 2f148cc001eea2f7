// A table's lines: a label and a field width for each column. Every line is
// its fields right-aligned in their widths, then a blank and a line feed.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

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
// field_layout::wide, only where detail::wide_fields is set, is the call
// of put_fields_wide_any here: see put_row for the row loops' own.
template <field_layout how, std::size_t N>
[[gnu::always_inline]] inline char* put_row_as(char* out, const std::array<double, N>& values,
                                               const table_layout<N>& layout) {
  if constexpr (how == field_layout::wide) {
    out = put_fields_wide_any(out, values.data(), layout.widths.data(), N, 0);
  } else {
#pragma GCC unroll 16
    for (std::size_t i = 0; i < N; ++i)
      out = put_field<how>(out, values[i], layout.widths[i], i > 0 ? 1 : 0);
  }
  *out++ = ' ';
  *out++ = '\n';
  return out;
}

#ifdef DRAG_TABLES_BYTE_SHUFFLES
namespace detail {

// prepare_four on each four fields of a row of the layout.
template <const auto& layout>
[[gnu::target("avx2"), gnu::always_inline]] inline void prepare_row(const double* values,
                                                                    four_fields* fields) {
  constexpr std::size_t columns = std::decay_t<decltype(layout)>::columns;
#pragma GCC unroll 4
  for (std::size_t first = 0; first < columns; first += 4) {
    const std::size_t part = columns - first < 4 ? columns - first : 4;
    bool narrow = false;
    for (std::size_t j = first; j < first + part; ++j) narrow = narrow || layout.widths[j] < 13;
    prepare_four(values + first, part, narrow,
                 room_of(layout.widths.data() + first, part, first == 0), fields[first / 4]);
  }
}

}  // namespace detail

// Rows with four fields found and laid out at once (field_layout::wide):
// out of line, built for AVX2, the layout's widths its constants. Each row
// is prepared while the row before is laid out, so that the one's chain of
// dependent steps runs beside the other's work. A row with a field that
// the four-lane path does not take (exponent notation, a decimal tie, a
// text too long for its field) is written field by field. Called only
// where detail::wide_fields says the processor has AVX2.
template <const auto& layout>
[[gnu::target("avx2"), gnu::noinline]] char* put_rows_wide(
    char* out, const std::array<double, std::decay_t<decltype(layout)>::columns>* rows,
    std::size_t count) {
  constexpr std::size_t columns = std::decay_t<decltype(layout)>::columns;
  static_assert(columns <= 16, "at most sixteen columns");
  constexpr std::size_t groups = (columns + 3) / 4;
  constexpr auto at = [] {
    std::array<int, columns> start{};
    int end = 0;
    for (std::size_t i = 0; i < columns; ++i) {
      start[i] = end;
      end += layout.widths[i];
    }
    return start;
  }();
  constexpr int fields_end = at[columns - 1] + layout.widths[columns - 1];
  constexpr unsigned all = (1u << columns) - 1;
  constexpr auto group_size = [](std::size_t group) {
    return columns - 4 * group < 4 ? columns - 4 * group : 4;
  };
  detail::four_fields prepared[2][groups];
  if (count > 0) detail::prepare_row<layout>(rows[0].data(), prepared[0]);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 1 < count) detail::prepare_row<layout>(rows[i + 1].data(), prepared[(i + 1) % 2]);
    const detail::four_fields* fields = prepared[i % 2];
    unsigned laid_out = 0;
    for (std::size_t group = 0; group < groups; ++group)
      laid_out |= fields[group].laid_out << (4 * group);
    if (__builtin_expect(laid_out == all, 1)) {
#pragma GCC unroll 4
      for (std::size_t group = 0; group < groups; ++group)
        detail::lay_out_four(out, fields[group], layout.widths.data() + 4 * group,
                             at.data() + 4 * group, group_size(group));
      out += fields_end;
    } else {
      out = put_fields_wide(out, rows[i].data(), layout.widths.data(), columns, 0);
    }
    *out++ = ' ';
    *out++ = '\n';
  }
  return out;
}
#endif  // DRAG_TABLES_BYTE_SHUFFLES

// The row in the layout this processor is given: every layout is built in
// where it is called, and a flag set once at start chooses one for each
// row; nothing is chosen for each field.
template <const auto& layout>
[[gnu::always_inline]] inline char* put_row(
    char* out, const std::array<double, std::decay_t<decltype(layout)>::columns>& values) {
#ifdef DRAG_TABLES_BYTE_SHUFFLES
  if (detail::wide_fields) return put_rows_wide<layout>(out, &values, 1);
#endif
  return detail::shuffled_fields ? put_row_as<field_layout::shuffled>(out, values, layout)
                                 : put_row_as<field_layout::plain>(out, values, layout);
}

// `count` rows one after another, as put_row writes each.
template <const auto& layout>
inline char* put_rows(char* out,
                      const std::array<double, std::decay_t<decltype(layout)>::columns>* rows,
                      std::size_t count) {
#ifdef DRAG_TABLES_BYTE_SHUFFLES
  if (detail::wide_fields) return put_rows_wide<layout>(out, rows, count);
#endif
  if (detail::shuffled_fields) {
    for (std::size_t i = 0; i < count; ++i)
      out = put_row_as<field_layout::shuffled>(out, rows[i], layout);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      out = put_row_as<field_layout::plain>(out, rows[i], layout);
  }
  return out;
}

// The same for a layout known only at run time.
template <std::size_t N>
inline char* put_row(char* out, const std::array<double, N>& values,
                     const table_layout<N>& layout) {
  if (detail::wide_fields) return put_row_as<field_layout::wide>(out, values, layout);
  return detail::shuffled_fields ? put_row_as<field_layout::shuffled>(out, values, layout)
                                 : put_row_as<field_layout::plain>(out, values, layout);
}

}  // namespace drag
