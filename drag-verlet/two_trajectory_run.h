// drag-verlet's run: the vacuum parabola beside the quadratic-drag Verlet
// integration, row by row, until the integration lands. Whoever writes the
// rows (the program's table file, or any other place a table goes) gives
// them to `rows.add`, which returns false to stop the run.
#pragma once

#include <array>
#include <cmath>

#include "physics/constants.h"
#include "physics/landing.h"
#include "physics/motion.h"
#include "physics/run_end.h"

namespace drag {

// Row l shows both bodies at time l·step. The first Verlet point below the
// launch height (or a not-a-number) ends the table unwritten. Once in a
// few thousand rows the guard looks whether the integration can still
// land. An infinity or a not-a-number, once in a column, stays in it (each
// integration feeds its values on, and the vacuum's grow with the time)
// until a not-a-number height ends the run: the last row written tells
// whether any row held one.
template <class Rows>
run_end run_two_trajectories(const launch_state& start, const drag_constants& air, Rows& rows) {
  quadratic_drag_verlet drag(start, air);
  landing_guard guard;
  step_count l = 0;
  for (; drag.Yv >= 0; ++l) {
    const point vacuum = vacuum_at(start, l);
    if (!rows.add(std::array<double, 4>{vacuum.x, vacuum.y, drag.Xv, drag.Yv}))
      return run_end::stopped;
    drag.advance();
    if ((l & (landing_guard::interval - 1)) == landing_guard::interval - 1 &&
        guard.endless(drag, l + 1))
      return run_end::endless;
  }
  // Row l - 1 was the last: the point the integration moved on from.
  const point vacuum = vacuum_at(start, l - 1);
  const quadratic_drag_verlet::recurrence last = drag.state();
  for (const double v : {vacuum.x, vacuum.y, last.X_1, last.Y_1})
    if (!std::isfinite(v)) return run_end::not_finite;
  return run_end::landed;
}

}  // namespace drag
