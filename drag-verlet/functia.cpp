#include "functia.h"

#include <array>
#include <cmath>

#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"
#include "physics/landing.h"
#include "physics/motion.h"
#include "program/table_frame.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"
#include "two_trajectory_run.h"

namespace drag {
namespace {

// The first rows of the table, made by its own run before anything is
// written: where a product of the speed and the step, or the first speed
// the integration forms from its velocity, overflows a double, they hold
// an infinity or a not-a-number.
struct first_rows {
  int left = 3;
  bool finite = true;
  bool add(const std::array<double, 4>& row) {
    for (const double v : row) finite = finite && std::isfinite(v);
    return --left > 0;
  }
};

// What a forecast of whether the table ends may spend: some tens of
// milliseconds, against the seconds of a table whose gravity can be lost
// (some 10^8 rows at the least).
constexpr forecast_work forecast_budget = forecast_work{1} << 21;

}  // namespace

bool functia::zapis(const char* Zapis) const {
  return zapis(Zapis, shape_for_machine(verlet_threads));
}

bool functia::zapis(const char* Zapis, const pipeline_shape& shape, const drag_constants& air,
                    bool forecast) const {
  const launch_state start(launch);

  // Numbers too large for a double show in the first rows: refused before
  // the table's file exists. Any that come later end the run (see below).
  first_rows first;
  run_two_trajectories(start, air, first);
  if (!first.finite) return table_frame::refuse(overflow_message(start.Vo));

  // A table whose heights the rounding keeps from coming down never ends:
  // refused now, where the forecast can tell. Whatever it cannot tell the
  // guard of the row loop does.
  if (forecast && gravity_may_be_lost(start, air) &&
      forecast_landing(start, air, forecast_budget, forecast_reach::top).what ==
          landing_forecast::outcome::never)
    return table_frame::refuse(text::in_language(text::never_ends, text::english::never_ends));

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

  table_frame outfile;
  run_end ending;
  {
    // The writer's memory first, so that a run that cannot have it is
    // refused before the table's file exists.
    table_pipeline<two_trajectory_layout, rows_as_computed<4>> table(outfile.file(), {}, shape);
    if (!table.has_memory()) return table_frame::refuse_without_memory();
    if (!outfile.open(Zapis, {0, bytes_at_least, claim})) return false;
    ending = run_two_trajectories(start, air, table);
    if (ending == run_end::landed || ending == run_end::stopped)
      return outfile.close(table.finish());
  }
  // The writer has stopped: the table is not put in place.
  return outfile.abandon(ending == run_end::endless
                             ? text::in_language(text::never_ends, text::english::never_ends)
                             : overflow_message(start.Vo));
}

}  // namespace drag
