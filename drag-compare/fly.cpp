#include "fly.h"

#include <iostream>

#include "linear_drag.h"
#include "messages.h"
#include "motion.h"

namespace drag {

bool fly::zapis(const char* Zapis) const {
  if (launch.time_step() == 0) {
    std::cerr << text::zero_step << '\n';
    return false;
  }
  const launch_state start(launch);
  point vacuum{Xo, Yo};
  point exact{Xo, Yo};
  const linear_drag_exact linear(start);
  quadratic_drag_verlet drag(start);
  linear_drag_verlet drag2(start);

  table_file outfile;
  if (!outfile.open(Zapis) || !write_header(outfile, four_trajectory_layout)) return false;
  // Each row's values are taken before the models move on, so from row 1 on
  // the vacuum and exact columns are one step behind the Verlet columns
  // beside them. Only the vacuum height is tested: the first one below the launch
  // height ends the table unwritten.
  for (step_count k = 0; vacuum.y >= 0; ++k) {
    const std::array<double, 8> row{vacuum.x, vacuum.y, exact.x,   exact.y,
                                    drag.Xv,  drag.Yv,  drag2.Xv2, drag2.Yv2};
    vacuum = vacuum_at(start, k);
    exact = linear.at(k);
    drag.advance();
    drag2.advance();
    // Written after the models have moved on, so that the processor formats
    // it while their chains of dependent operations are still running.
    if (!write_row(outfile, four_trajectory_layout, row)) return false;
  }
  return outfile.commit();
}

}  // namespace drag
