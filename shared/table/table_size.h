// How large a table that the vacuum flight ends will be, known before its
// first row is written: drag-compare's.
#pragma once

#include <cstddef>

#include "physics/launch.h"

namespace drag {

// Rows of a table whose run writes a row, then moves the vacuum point to
// the pass's time k·step, and stops after the first pass whose vacuum
// height is below the launch height: the rows of passes 0 to that k. The
// count is found with the very height the run computes, so it is exact,
// also where a height too small for a double rounds to zero and the table
// goes on past the parabola's end. A table that would outrun the 64-bit
// step counter (a zero step never ends; 1e-300 would need about 1e300
// rows) counts as 2^63 rows, more than any disk holds.
double vacuum_flight_rows(const launch_values& launch);

// Bytes of a table of fixed-length lines: the header and `rows` rows.
inline double table_bytes(double rows, std::size_t line_length) {
  return (rows + 1) * static_cast<double>(line_length);
}

}  // namespace drag
