// Why a launch's table is not made at all: what the launch alone decides,
// before the table's first row, wherever the table goes (a file, a pipe,
// a page). Each program's run folder says which of these its launches
// meet (drag-verlet/verlet_refusal.h, drag-compare/compare_refusal.h); the
// caller puts them into words.
#pragma once

#include <cmath>

#include "physics/motion.h"

namespace drag {

enum class launch_refusal {
  none,
  zero_step,         // drag-compare's: the vacuum height stays 0, and the table never ends
  speed_not_finite,  // the speed's square overflows: infinities or not-a-numbers in the rows
  step_not_finite,   // the step's products with the speed overflow
  never_ends,        // the rounding of the heights takes gravity from every step
  too_many_rows,     // more rows than the step counter counts
};

// Rows that would hold an infinity or a not-a-number, by the number to
// blame: the speed where its square overflows, the step otherwise.
inline launch_refusal not_finite_refusal(double speed) {
  return std::fabs(speed) > quadratic_drag_verlet::fastest_squared
             ? launch_refusal::speed_not_finite
             : launch_refusal::step_not_finite;
}

}  // namespace drag
