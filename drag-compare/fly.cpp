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
  // beside them. Only the vacuum height is tested: the first one below the
  // launch height ends the table unwritten.
  for (step_count k = 0; vacuum.y >= 0; ++k) {
    const std::array<double, 8> values{vacuum.x, vacuum.y, exact.x,   exact.y,
                                       drag.Xv,  drag.Yv,  drag2.Xv2, drag2.Yv2};
    if (!outfile.make_room()) return false;
    // The integrations' steps go between the fields, a part at a time, each
    // part followed by a field or two, so that the processor formats the
    // row while their chains of dependent operations are computed. The
    // vacuum point and the exponential, which depend on no earlier row,
    // come last.
    table_row row(outfile, four_trajectory_layout);
    drag.step_positions();
    drag2.step_positions();
    row.put(values[0]);
    drag.step_velocities();
    row.put(values[1]);
    drag2.step_velocities();
    row.put(values[2]);
    row.put(values[3]);
    drag.step_speed();
    for (std::size_t i = 4; i < values.size(); ++i) row.put(values[i]);
    row.finish();
    vacuum = vacuum_at(start, k);
    exact = linear.at(k);
  }
  return outfile.commit();
}

}  // namespace drag
