#include "fly.h"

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

bool fly::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(compare_threads));
}

bool fly::zapis(const char* Zapis, const pipeline_shape& shape, const drag_constants& air) const {
  if (launch.time_step() == 0) {
    console::error_line(text::in_language(text::zero_step, text::english::zero_step));
    return false;
  }
  // The vacuum flight fixes the row count before the first row, and every
  // line of this layout has the same length: a table the file system cannot
  // hold is refused now, rather than written until the disk is full.
  const double rows = vacuum_flight_rows(launch);
  const double needed =
      table_bytes(rows, fixed_line_length(four_trajectory_layout) + table_storage::line_end_extra);
  const launch_state start(launch);

  // The writer's memory first, so that a run that cannot have it is
  // refused before the table's file exists.
  table_frame outfile;
  table_pipeline<four_trajectory_layout, four_trajectory_row> table(
      outfile.file(), {linear_drag_exact(start, air)}, shape);
  if (!table.has_memory()) return table_frame::refuse_without_memory();
  const text::size_claim claim =
      rows >= uncounted_rows ? text::size_claim::more_than : text::size_claim::exact;
  if (!outfile.open(Zapis, {rows, needed, claim})) return false;
  run_four_trajectories(start, air, table);
  return outfile.close(table.finish());
}

}  // namespace drag
