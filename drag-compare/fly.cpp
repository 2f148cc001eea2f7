#include "fly.h"

#include "compare_refusal.h"
#include "four_trajectory_run.h"
#include "physics/motion.h"
#include "program/table_frame.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"

namespace drag {

bool fly::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(compare_threads));
}

bool fly::zapis(const char* Zapis, const pipeline_shape& shape, const drag_constants& air) const {
  // A zero step, and numbers too large for a double in the first rows:
  // refused before the table's file exists. Any that come later end the
  // run (see below).
  const compare_verdict verdict = judge_compare_launch(launch, air);
  if (verdict.refusal != launch_refusal::none && verdict.refusal != launch_refusal::too_many_rows)
    return table_frame::refuse(refusal_message(verdict.refusal));
  const launch_state start(launch);

  // The vacuum flight fixes the row count before the first row, and every
  // line of this layout has the same length: a table the file system cannot
  // hold is refused now, rather than written until the disk is full, and
  // one past the step counter once its name is known to take a table.
  const double rows = verdict.rows;
  const double needed =
      table_bytes(rows, fixed_line_length(four_trajectory_layout) + table_storage::line_end_extra);
  const text::size_claim claim = verdict.refusal == launch_refusal::too_many_rows
                                     ? text::size_claim::more_than
                                     : text::size_claim::exact;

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
  return outfile.abandon(refusal_message(not_finite_refusal(start.Vo)));
}

}  // namespace drag
