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
    const std::array<double, 4> row{vacuum.x, vacuum.y, drag.Xv, drag.Yv};
    // The next step is taken before the row is written: the integration is
    // one long chain of dependent divisions and square roots, and the
    // processor formats this row while that chain is still being computed.
    drag.advance();
    if (!write_row(outfile, two_trajectory_layout, row)) return false;
  }
  return outfile.commit();
}

}  // namespace drag
