#include "functia.h"

#include "physics/motion.h"
#include "program/table_frame.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"
#include "two_trajectory_run.h"
#include "verlet_refusal.h"

namespace drag {

bool functia::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(verlet_threads));
}

bool functia::zapis(const char* Zapis, const pipeline_shape& shape, const drag_constants& air,
                    bool forecast) const {
  const launch_state start(launch);
  table_frame outfile;
  run_end ending;
  {
    // The writer's memory and threads first: its first helping thread maps
    // the ring's memory in while the forecast below runs. A run that cannot
    // have the memory is refused after the launch's own refusals, before
    // the table's file exists.
    table_pipeline<two_trajectory_layout, rows_as_computed<4>> table(outfile.file(), {}, shape);

    // Numbers too large for a double in the first rows, and a table whose
    // heights the rounding keeps from coming down: refused before the
    // table's file exists. Whatever the forecast cannot tell the guard of
    // the row loop does, and numbers that come later end the run (see
    // below).
    const verlet_verdict verdict = judge_verlet_launch(launch, air, forecast);
    if (verdict.refusal != launch_refusal::none && verdict.refusal != launch_refusal::too_many_rows)
      return table_frame::refuse(refusal_message(verdict.refusal));

    // The table ends when the integration lands, which only its run can
    // tell; a coarse run of it bounds the row count from below, and every
    // line is at least as long as the widths: a table that cannot fit even
    // so is refused now, rather than written until the disk is full. One
    // past the step counter is refused there too, once its name is known to
    // take a table.
    const double rows_at_least = verdict.rows_at_least;
    const double bytes_at_least =
        rows_at_least > 0 ? table_bytes(rows_at_least, shortest_line(two_trajectory_layout) +
                                                           table_storage::line_end_extra)
                          : 0;
    const text::size_claim claim = verdict.refusal == launch_refusal::too_many_rows
                                       ? text::size_claim::more_than
                                       : text::size_claim::at_least;

    if (!table.has_memory()) return table_frame::refuse_without_memory();
    if (!outfile.open(Zapis, {0, bytes_at_least, claim})) return false;
    ending = run_two_trajectories(start, air, table);
    if (ending == run_end::landed || ending == run_end::stopped)
      return outfile.close(table.finish());
  }
  // The writer has stopped: the table is not put in place.
  return outfile.abandon(refusal_message(
      ending == run_end::endless ? launch_refusal::never_ends : not_finite_refusal(start.Vo)));
}

}  // namespace drag
