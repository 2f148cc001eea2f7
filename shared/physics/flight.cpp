#include "physics/flight.h"

#include <cmath>
#include <limits>

#include "physics/extended.h"
#include "physics/motion.h"

namespace drag {

double vacuum_flight_rows(const launch_values& launch) {
  const launch_state start(launch);
  // The run's own end test, for the height of pass k.
  const auto ends_at = [&start](step_count k) { return !(vacuum_at(start, k).y >= 0); };
  constexpr step_count last = std::numeric_limits<step_count>::max();
  const auto count_near = [](extended k) -> step_count {
    if (!(k >= 1)) return 1;  // not-a-number too
    if (k >= static_cast<extended>(last)) return last;
    return static_cast<step_count>(k);
  };
  // The parabola's heights for k = 1, 2, ... rise to its top at half the
  // flight and fall from there on. From the top on, the run's test is
  // false, then true for good: the first k where it holds can be searched
  // for.
  const extended flight_steps = extended{launch.flight_time()} / launch.time_step();
  step_count below = count_near(flight_steps / 2);
  if (ends_at(below)) return static_cast<double>(below) + 1;
  if (below == last) return uncounted_rows;
  // A count where the test holds: past the parabola's end by one, or
  // further where the heights there round to zero.
  step_count above = count_near(floor(flight_steps) + 1);
  if (above <= below) above = below + 1;
  for (step_count reach = above - below; !ends_at(above);) {
    if (above == last) return uncounted_rows;
    below = above;
    above = reach > last - below ? last : below + reach;
    reach = reach > last / 2 ? last : reach * 2;
  }
  while (above - below > 1) {
    const step_count middle = below + (above - below) / 2;
    (ends_at(middle) ? above : below) = middle;
  }
  return static_cast<double>(above) + 1;
}

namespace {

// A run of the integration at `step`, up to `most` rows: its rows (the
// passes whose height is not below the launch height, in the table's own
// loop) and the highest point it reached.
struct verlet_run {
  step_count rows = 0;
  double top = 0;
};

verlet_run run_verlet(const launch_values& launch, const drag_constants& air, double step,
                      step_count most) {
  launch_state start(launch);
  start.step = step;
  quadratic_drag_verlet drag(start, air);
  verlet_run run;
  for (; drag.Yv >= 0 && run.rows < most; ++run.rows) {
    run.top = std::fmax(run.top, drag.Yv);
    drag.advance();
  }
  return run;
}

// The heights of the table's run are rounded to double at every step,
// which no coarse run shows: where gravity's part of a step, g·step², is
// not large against the spacing of the doubles at the heights the body
// reaches, the rounding may take up to half that spacing from each step's
// fall, and the body may land sooner, by a share of its flight up to about
// half the ratio of the two. The ratio, with the spacing at most 2^-52 of
// a height, at twice the top of the coarse run.
double height_rounding(double top, double step) {
  const double ratio = std::ldexp(2 * top, -52) / (g * step * step);
  return std::isfinite(ratio) ? ratio : 0;
}

}  // namespace

double verlet_flight_rows_at_least(const launch_values& launch, const drag_constants& air) {
  const double table_step = launch.time_step();
  if (!(table_step != 0) || !std::isfinite(table_step)) return 0;
  const double table_size = std::fabs(table_step);
  // The first coarse run has this many steps over the vacuum flight, which
  // drag only shortens; each next one half its step. In all they take at
  // most `budget` steps, a fifth of a second; most launches need a
  // millisecond.
  constexpr double coarse_steps = 4096;
  constexpr step_count budget = step_count{1} << 22;
  // Too few rows to tell a landing from an integration that is not
  // following the motion.
  constexpr step_count fewest_rows = 1024;
  // A step of the same sign as the table's, and no finer: at the table's
  // own step the run is the table's, and its count is exact.
  const auto coarse = [&](double size) {
    return size <= table_size ? table_step : std::copysign(size, table_step);
  };
  const double vacuum_flight = std::fabs(launch.flight_time());
  double step = coarse(std::isfinite(vacuum_flight) ? vacuum_flight / coarse_steps : 0);
  step_count left = budget;
  double earlier_landing = -1;  // of the run at twice the step, when it had rows enough
  for (;;) {
    const verlet_run run = run_verlet(launch, air, step, left);
    const step_count rows = run.rows;
    // The table's own run: its rows, or the first `left` of them.
    if (step == table_step) return static_cast<double>(rows);
    if (rows == left) return 0;
    left -= rows;
    const double size = std::fabs(step);
    const double landing = rows >= fewest_rows ? static_cast<double>(rows - 1) * size : -1;
    // Both integrations begin one launch-velocity step behind the launch
    // point, so each lands earlier than the one at half its step, by about
    // as much as that one lands earlier than the table's own run. Where
    // two runs a halving apart differ little, the table's run lands no
    // earlier than the earlier of them less their difference (the straight
    // line through the two, carried on to a step of zero), which one per
    // cent and two coarse steps more keep clear of what the line leaves out.
    if (landing > 0 && earlier_landing > 0) {
      const double apart = std::fabs(landing - earlier_landing);
      if (apart <= 0.02 * landing) {
        const double earliest = (std::fmin(landing, earlier_landing) - apart - 2 * size) * 0.99 /
                                (1 + height_rounding(run.top, table_size));
        if (!(earliest > 0)) return 1;  // the first row is always written
        return std::fmin(std::floor(earliest / table_size), uncounted_rows);
      }
    }
    earlier_landing = landing;
    step = coarse(size / 2);
  }
}

}  // namespace drag
