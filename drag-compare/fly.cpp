#include "fly.h"

#include <cmath>

#include "console/console.h"
#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"
#include "four_trajectory_run.h"
#include "physics/motion.h"
#include "program/table_frame.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"

namespace drag {
namespace {

// The first rows of the table as printed, made by its own run before
// anything is written: where a product of the speed and the step, the
// closed form's amplitudes or the first speed the quadratic integration
// forms overflow a double, they hold an infinity or a not-a-number.
struct first_rows {
  four_trajectory_row print;
  step_count row = 0;
  bool finite = true;
  bool add(const integrated_row& r) {
    for (const double v : print(r, row)) finite = finite && std::isfinite(v);
    return ++row < 3;
  }
};

}  // namespace

bool fly::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(compare_threads));
}

bool fly::zapis(const char* Zapis, const pipeline_shape& shape, const drag_constants& air) const {
  if (launch.time_step() == 0)
    return table_frame::refuse(text::in_language(text::zero_step, text::english::zero_step));
  const launch_state start(launch);

  // Numbers too large for a double show in the first rows: refused before
  // the table's file exists. Any that come later end the run (see below).
  first_rows first{four_trajectory_row{linear_drag_exact(start, air)}};
  run_four_trajectories(start, air, first);
  if (!first.finite) return table_frame::refuse(overflow_message(start.Vo));

  // The vacuum flight fixes the row count before the first row, and every
  // line of this layout has the same length: a table the file system cannot
  // hold is refused now, rather than written until the disk is full.
  const double rows = vacuum_flight_rows(launch);
  const double needed =
      table_bytes(rows, fixed_line_length(four_trajectory_layout) + table_storage::line_end_extra);
  const text::size_claim claim =
      rows >= uncounted_rows ? text::size_claim::more_than : text::size_claim::exact;

  table_frame outfile;
  {
    // The writer's memory first, so that a run that cannot have it is
    // refused before the table's file exists.
    table_pipeline<four_trajectory_layout, four_trajectory_row> table(
        outfile.file(), {linear_drag_exact(start, air)}, shape);
    if (!table.has_memory()) return table_frame::refuse_without_memory();
    if (!outfile.open(Zapis, {rows, needed, claim})) return false;
    if (run_four_trajectories(start, air, table) != run_end::not_finite)
      return outfile.close(table.finish());
  }
  // The writer has stopped: the table is not put in place.
  return outfile.abandon(overflow_message(start.Vo));
}

}  // namespace drag
