// Whether drag-verlet's table of a launch is made, decided before its first
// row, the same for the program's file and any other place the table goes:
// no infinities or not-a-numbers in its first rows, heights that come down,
// and no more rows than the step counter counts. The row loop's own checks
// (its guard, its look at the last row) catch the rest as the run goes.
#pragma once

#include <array>
#include <cmath>

#include "physics/constants.h"
#include "physics/flight.h"
#include "physics/landing.h"
#include "physics/launch_refusal.h"
#include "physics/motion.h"
#include "two_trajectory_run.h"

namespace drag {

// What is known of a launch's table before its first row.
struct verlet_verdict {
  launch_refusal refusal = launch_refusal::none;
  // At most the table's rows, and close to them (physics/flight.h); 0
  // where nothing safe can be said, and not worked out for a launch
  // refused before it is needed.
  double rows_at_least = 0;
};

namespace verlet_detail {

// The first rows of the table, made by its own run: where a product of the
// speed and the step, or the first speed the integration forms from its
// velocity, overflows a double, they hold an infinity or a not-a-number.
struct first_rows {
  int left = 3;
  bool finite = true;
  bool add(const std::array<double, 4>& row) {
    for (const double v : row) finite = finite && std::isfinite(v);
    return --left > 0;
  }
};

// What a forecast of whether the table ends may spend: some tens of
// milliseconds, against the seconds of a table whose gravity can be lost
// (some 10^8 rows at the least).
inline constexpr forecast_work forecast_budget = forecast_work{1} << 21;

}  // namespace verlet_detail

// The refusals in the order they are told: numbers too large for a double,
// then a table that never ends (where the forecast can tell: `forecast`
// false leaves it to the row loop's guard, for a test of that guard), then
// one past the step counter.
inline verlet_verdict judge_verlet_launch(const launch_values& launch, const drag_constants& air,
                                          bool forecast = true) {
  const launch_state start(launch);
  verlet_detail::first_rows first;
  run_two_trajectories(start, air, first);
  if (!first.finite) return {not_finite_refusal(start.Vo)};
  if (forecast && gravity_may_be_lost(start, air) &&
      forecast_landing(start, air, verlet_detail::forecast_budget, forecast_reach::top).what ==
          landing_forecast::outcome::never)
    return {launch_refusal::never_ends};
  const double rows = verlet_flight_rows_at_least(launch, air);
  return {rows >= uncounted_rows ? launch_refusal::too_many_rows : launch_refusal::none, rows};
}

}  // namespace drag
