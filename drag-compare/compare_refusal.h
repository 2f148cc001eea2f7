// Whether drag-compare's table of a launch is made, decided before its
// first row, the same for the program's file and any other place the table
// goes: a step that is not zero, no infinities or not-a-numbers in its
// first rows, and no more rows than the step counter counts. The row
// loop's look at its last row catches the rest as the run goes.
#pragma once

#include <cmath>

#include "four_trajectory_run.h"
#include "linear_drag.h"
#include "physics/constants.h"
#include "physics/flight.h"
#include "physics/launch_refusal.h"
#include "physics/motion.h"

namespace drag {

// What is known of a launch's table before its first row.
struct compare_verdict {
  launch_refusal refusal = launch_refusal::none;
  // The table's rows, exactly (physics/flight.h); not worked out for a
  // launch refused before it is needed.
  double rows = 0;
};

namespace compare_detail {

// The first rows of the table as printed, made by its own run: where a
// product of the speed and the step, the closed form's amplitudes or the
// first speed the quadratic integration forms overflow a double, they hold
// an infinity or a not-a-number.
struct first_rows {
  four_trajectory_row print;
  step_count row = 0;
  bool finite = true;
  bool add(const integrated_row& r) {
    for (const double v : print(r, row)) finite = finite && std::isfinite(v);
    return ++row < 3;
  }
};

}  // namespace compare_detail

// The refusals in the order they are told: a zero step, numbers too large
// for a double, a table past the step counter.
inline compare_verdict judge_compare_launch(const launch_values& launch,
                                            const drag_constants& air) {
  if (launch.time_step() == 0) return {launch_refusal::zero_step};
  const launch_state start(launch);
  compare_detail::first_rows first{four_trajectory_row{linear_drag_exact(start, air)}};
  run_four_trajectories(start, air, first);
  if (!first.finite) return {not_finite_refusal(start.Vo)};
  const double rows = vacuum_flight_rows(launch);
  return {rows >= uncounted_rows ? launch_refusal::too_many_rows : launch_refusal::none, rows};
}

}  // namespace drag
