#include "functia.h"

#include "motion.h"

namespace drag {

bool functia::zapis(const char* Zapis) const {
  const launch_state start(launch);
  quadratic_drag_verlet drag(start);

  table_file outfile;
  if (!outfile.open(Zapis) || !write_header(outfile, two_trajectory_layout)) return false;
  // Row l shows both bodies at time l·step. The first Verlet point below the
  // launch height (or a not-a-number) ends the table unwritten.
  for (step_count l = 0; drag.Yv >= 0; ++l) {
    const point vacuum = vacuum_at(start, l);
    const double Xv = drag.Xv;
    const double Yv = drag.Yv;
    if (!outfile.make_room()) return false;
    // The next step goes between the fields, a part at a time, so that the
    // processor formats this row while the step's chain of dependent
    // divisions and square roots is being computed.
    table_row row(outfile, two_trajectory_layout);
    drag.step_positions();
    row.put(vacuum.x);
    drag.step_velocities();
    row.put(vacuum.y);
    drag.step_speed();
    row.put(Xv);
    row.put(Yv);
    row.finish();
  }
  return outfile.commit();
}

}  // namespace drag
