// How many rows a flight gives, known before its first row: exactly for the
// vacuum parabola, which ends drag-compare's table, and as a lower bound for
// the quadratic-drag Verlet integration, which ends drag-verlet's. Whether
// that integration lands at all is physics/landing.h's.
#pragma once

#include "physics/constants.h"
#include "physics/launch.h"

namespace drag {

// Rows of a table whose run writes a row, then moves the vacuum point to
// the pass's time k·step, and stops after the first pass whose vacuum
// height is below the launch height: the rows of passes 0 to that k. The
// count is found with the very height the run computes, so it is exact,
// also where a height too small for a double rounds to zero and the table
// goes on past the parabola's end. A table that would outrun the 64-bit
// step counter (a zero step never ends; 1e-300 would need about 1e300
// rows) counts as uncounted_rows, more than any disk holds.
double vacuum_flight_rows(const launch_values& launch);

// The row count that stands for a table past the step counter's reach:
// 2^63 rows.
inline constexpr double uncounted_rows = 0x1p63;

// At most the rows of a table whose run writes a row, then moves the
// quadratic-drag Verlet integration on by a step, and stops after the
// first pass whose height is below the launch height (drag-verlet's), and
// close to them: from coarse runs of the same integration at larger steps
// (a few thousand steps over the flight), which land a little earlier than
// the run at the table's own step. 0 where the coarse runs give nothing
// safe to go by (they do not settle as their step halves, as where the
// integration is unstable at every step tried); uncounted_rows where even
// the bound is past the step counter.
double verlet_flight_rows_at_least(const launch_values& launch,
                                   const drag_constants& air = table_constants);

}  // namespace drag
