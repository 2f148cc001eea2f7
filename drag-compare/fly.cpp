#include "fly.h"

#include "console/console.h"
#include "console/messages.h"
#include "linear_drag.h"
#include "physics/motion.h"
#include "program/table_frame.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"

namespace drag {
namespace {

// What the row loop records of a row: the vacuum point, which gives the end
// test, and the two integrations, each a chain of steps.
struct integrated_row {
  point vacuum;
  double Xv, Yv;
  double Xv2, Yv2;
};

// The printed row, on a formatting thread: the closed form depends on no
// earlier row, so its exponential is taken there, beside the formatting.
// From row 1 on, the vacuum and exact columns are one step behind the
// Verlet columns beside them.
struct four_trajectory_row {
  using row = integrated_row;
  linear_drag_exact linear;

  std::array<double, 8> operator()(const integrated_row& r, step_count k) const {
    const point exact = k == 0 ? point{Xo, Yo} : linear.at(k - 1);
    return {r.vacuum.x, r.vacuum.y, exact.x, exact.y, r.Xv, r.Yv, r.Xv2, r.Yv2};
  }
};

}  // namespace

bool fly::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(compare_threads));
}

bool fly::zapis(const char* Zapis, const pipeline_shape& shape, const drag_constants& air) const {
  if (launch.time_step() == 0) {
    console::error_line(text::zero_step);
    return false;
  }
  // The vacuum flight fixes the row count before the first row, and every
  // line of this layout has the same length: a table the file system cannot
  // hold is refused now, rather than written until the disk is full.
  const double rows = vacuum_flight_rows(launch);
  const double needed =
      table_bytes(rows, fixed_line_length(four_trajectory_layout) + table_storage::line_end_extra);
  const launch_state start(launch);
  point vacuum{Xo, Yo};
  quadratic_drag_verlet drag(start, air);
  linear_drag_verlet drag2(start, air);

  // The writer's memory first, so that a run that cannot have it is
  // refused before the table's file exists.
  table_frame outfile;
  table_pipeline<four_trajectory_layout, four_trajectory_row> table(
      outfile.file(), {linear_drag_exact(start, air)}, shape);
  if (!table.has_memory()) return table_frame::refuse_without_memory();
  const text::size_claim claim =
      rows >= uncounted_rows ? text::size_claim::more_than : text::size_claim::exact;
  if (!outfile.open(Zapis, {rows, needed, claim})) return false;
  // Each row's values are taken before the models move on. Only the vacuum
  // height is tested: the first one below the launch height ends the table
  // unwritten.
  for (step_count k = 0; vacuum.y >= 0; ++k) {
    if (!table.add({vacuum, drag.Xv, drag.Yv, drag2.Xv2, drag2.Yv2})) break;
    drag.advance();
    drag2.advance();
    vacuum = vacuum_at(start, k);
  }
  return outfile.close(table.finish());
}

}  // namespace drag
