#include "functia.h"

#include "physics/motion.h"
#include "program/table_frame.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"
#include "two_trajectory_run.h"

namespace drag {

bool functia::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(verlet_threads));
}

bool functia::zapis(const char* Zapis, const pipeline_shape& shape,
                    const drag_constants& air) const {
  const launch_state start(launch);

  // The table ends when the integration lands, which only its run can
  // tell; a coarse run of it bounds the row count from below, and every
  // line is at least as long as the widths: a table that cannot fit even
  // so is refused now, rather than written until the disk is full.
  const double rows_at_least = verlet_flight_rows_at_least(launch, air);
  const double bytes_at_least =
      rows_at_least > 0 ? table_bytes(rows_at_least, shortest_line(two_trajectory_layout) +
                                                         table_storage::line_end_extra)
                        : 0;
  const text::size_claim claim =
      rows_at_least >= uncounted_rows ? text::size_claim::more_than : text::size_claim::at_least;

  // The writer's memory first, so that a run that cannot have it is
  // refused before the table's file exists.
  table_frame outfile;
  table_pipeline<two_trajectory_layout, rows_as_computed<4>> table(outfile.file(), {}, shape);
  if (!table.has_memory()) return table_frame::refuse_without_memory();
  if (!outfile.open(Zapis, {0, bytes_at_least, claim})) return false;
  run_two_trajectories(start, air, table);
  return outfile.close(table.finish());
}

}  // namespace drag
