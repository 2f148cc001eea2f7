// drag-compare's run: four trajectories side by side (vacuum, exact linear
// drag, quadratic-drag Verlet, linear-drag Verlet) until the vacuum
// trajectory lands. Whoever writes the rows gives what the run records of
// each to `rows.add`, which returns false to stop the run, and turns it into
// the printed row with four_trajectory_row.
#pragma once

#include <array>
#include <cmath>

#include "linear_drag.h"
#include "physics/constants.h"
#include "physics/motion.h"
#include "physics/run_end.h"

namespace drag {

// What the row loop records of a row: the vacuum point, which gives the end
// test, and the two integrations, each a chain of steps.
struct integrated_row {
  point vacuum;
  double Xv, Yv;
  double Xv2, Yv2;
};

// The printed row k. The closed form depends on no earlier row, so where
// other threads format the rows its exponential is taken there, beside the
// formatting. From row 1 on, the vacuum and exact columns are one step
// behind the Verlet columns beside them.
struct four_trajectory_row {
  using row = integrated_row;
  linear_drag_exact linear;

  std::array<double, 8> operator()(const integrated_row& r, step_count k) const {
    const point exact = k == 0 ? point{Xo, Yo} : linear.at(k - 1);
    return {r.vacuum.x, r.vacuum.y, exact.x, exact.y, r.Xv, r.Yv, r.Xv2, r.Yv2};
  }
};

// Each row's values are taken before the models move on. Only the vacuum
// height is tested: the first one below the launch height ends the table
// unwritten. An infinity or a not-a-number, once in a column, stays in it
// (each integration feeds its values on; the vacuum's and the exact ones
// only grow from their tops on): the last row written tells whether any
// row held one.
template <class Rows>
run_end run_four_trajectories(const launch_state& start, const drag_constants& air, Rows& rows) {
  point vacuum{Xo, Yo};
  quadratic_drag_verlet drag(start, air);
  linear_drag_verlet drag2(start, air);
  step_count k = 0;
  for (; vacuum.y >= 0; ++k) {
    if (!rows.add(integrated_row{vacuum, drag.Xv, drag.Yv, drag2.Xv2, drag2.Yv2}))
      return run_end::stopped;
    drag.advance();
    drag2.advance();
    vacuum = vacuum_at(start, k);
  }
  // Row k - 1 was the last: the vacuum point of the pass before, and the
  // points the integrations moved on from.
  const quadratic_drag_verlet::recurrence quadratic = drag.state();
  const point linear = drag2.earlier();
  const integrated_row last{k >= 2 ? vacuum_at(start, k - 2) : point{Xo, Yo}, quadratic.X_1,
                            quadratic.Y_1, linear.x, linear.y};
  for (const double v : four_trajectory_row{linear_drag_exact(start, air)}(last, k - 1))
    if (!std::isfinite(v)) return run_end::not_finite;
  return run_end::landed;
}

}  // namespace drag
