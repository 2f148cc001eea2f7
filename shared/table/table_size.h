// How large a table will be, known before its first row is written: its
// rows (physics/flight.h) in lines of a layout.
#pragma once

#include <cstddef>

#include "physics/flight.h"
#include "table/table_layout.h"

namespace drag {

// The shortest line of a layout: every field no wider than its column.
template <std::size_t N>
constexpr std::size_t shortest_line(const table_layout<N>& layout) {
  std::size_t length = 2;  // the closing blank and line feed
  for (const int width : layout.widths) length += static_cast<std::size_t>(width);
  return length;
}

// Bytes of a table of fixed-length lines: the header and `rows` rows.
inline double table_bytes(double rows, std::size_t line_length) {
  return (rows + 1) * static_cast<double>(line_length);
}

}  // namespace drag
