// drag-verlet's run: the vacuum parabola beside the quadratic-drag Verlet
// integration, row by row, until the integration lands. Whoever writes the
// rows (the program's table file, or any other place a table goes) gives
// them to `rows.add`, which returns false to stop the run.
#pragma once

#include <array>

#include "physics/constants.h"
#include "physics/motion.h"

namespace drag {

// Row l shows both bodies at time l·step. The first Verlet point below the
// launch height (or a not-a-number) ends the table unwritten.
template <class Rows>
void run_two_trajectories(const launch_state& start, const drag_constants& air, Rows& rows) {
  quadratic_drag_verlet drag(start, air);
  for (step_count l = 0; drag.Yv >= 0; ++l) {
    const point vacuum = vacuum_at(start, l);
    if (!rows.add(std::array<double, 4>{vacuum.x, vacuum.y, drag.Xv, drag.Yv})) break;
    drag.advance();
  }
}

}  // namespace drag
