// Where the rounding of the heights decides whether drag-verlet's table
// ends: launches on both sides of the boundary, at several speeds and
// angles, each against the recurrence written again in the test
// (reference_verlet.h), run step by step for 10^8 steps and more. Tables
// of that size (10 GB and more) are not written: the forecast the program
// refuses them by is checked against the reference instead. Some minutes
// of one core: labelled long, and left out of the sanitizer workflows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "physics/landing.h"
#include "physics/x87_precision.h"
#include "reference_verlet.h"

namespace {

using drag::landing_forecast;
using outcome = landing_forecast::outcome;
using testing_support::reference_verlet;

// The forecast as the program makes it: only while the body climbs, with
// the work it is given there.
constexpr drag::forecast_work program_work = drag::forecast_work{1} << 21;

// Steps of the reference until it has climbed by the same amount at every
// step of `steady` steps in a row (in one binade of its height): gravity's
// term rounded away. -1 where it lands or `most` steps go by first.
std::int64_t steps_until_steady(reference_verlet& reference, std::int64_t most,
                                std::int64_t steady) {
  double rise = -1;
  std::int64_t same = 0;
  for (std::int64_t step = 0; step < most; ++step) {
    const double before = reference.y();
    reference.step();
    if (!(reference.y() >= 0)) return -1;
    const double now = reference.y() - before;
    if (std::ilogb(before) != std::ilogb(reference.y())) continue;
    same = now == rise && now >= 0 ? same + 1 : 0;
    rise = now;
    if (same >= steady) return step;
  }
  return -1;
}

TEST(Zone, LaunchesOnBothSidesOfTheBoundaryAgainstTheRecurrence) {
  drag::use_extended_precision();
  // The old refusal's bound, climb/((n·Vo·climb + g)·sqrt(24·2^53)), is
  // 1.552e-9 at 10 m/s and 45°; the body is lost to the rounding up to
  // some three times it there, with a table that lands inside that.
  const struct {
    double speed, angle, step;
    bool lands;
    std::int64_t rows;  // where it lands
    const char* why;
  } cases[] = {
      {10, 45, 1.552e-9, false, 0, "just within the old bound"},
      {10, 45, 3e-9, false, 0, "twice the old bound, which let it through"},
      {10, 45, 3.6e-9, true, 271141540, "a landing within the endless zone, at 0.976 s"},
      {10, 45, 4.7e-9, false, 0, "the zone's last step to four digits"},
      {10, 45, 4.8e-9, true, 232567703, "past the zone: lands at 1.116 s, 23% short"},
      {10, 45, 7.8e-9, true, 206417718, "lands at 1.610 s, 12% long"},
      {1, 5, 4.839e-11, false, 0, "2.5 times the old bound"},
      {1, 5, 5.704e-11, true, 240315546, "3 times it"},
      {100, 90, 4.663e-8, false, 0, "vertical"},
      {100, 90, 5.496e-8, true, 247431631, "vertical, past the zone"},
      {1000, 45, 2.688e-7, false, 0, "3 times the old bound"},
      {10000, 45, 5e-7, false, 0, "23 times it, drag above gravity at launch"},
      {10000, 45, 2e-6, true, 175289998, "95 times it: lands, drag across held at a half-spacing"},
  };
  for (const auto& c : cases) {
    char name[96];
    std::snprintf(name, sizeof name, "%g m/s, %g degrees, step %g: %s", c.speed, c.angle, c.step,
                  c.why);
    SCOPED_TRACE(name);
    const drag::launch_state start(drag::launch_values(c.step, c.angle, c.speed));
    const landing_forecast program = drag::forecast_landing(
        start, drag::table_constants, program_work, drag::forecast_reach::top);
    EXPECT_TRUE(drag::gravity_may_be_lost(start, drag::table_constants));
    reference_verlet reference(start, drag::table_constants);
    if (c.lands) {
      EXPECT_EQ(program.what, outcome::falls);
      const std::int64_t rows = reference.rows(INT64_MAX);
      EXPECT_EQ(rows, c.rows);
      if (c.speed < 10000) {
        // Followed to its landing, the forecast counts the same rows.
        const landing_forecast full =
            drag::forecast_landing(start, drag::table_constants, drag::forecast_work{1} << 26);
        EXPECT_EQ(full.what, outcome::lands);
        EXPECT_EQ(full.rows, rows);
      }
    } else {
      EXPECT_EQ(program.what, outcome::never);
      // The reference comes to climb at an unchanging pace within the
      // vacuum flight's steps, and is not coming down then.
      const auto vacuum_steps = static_cast<std::int64_t>(start.Vo * 2 / drag::g / c.step);
      EXPECT_GE(steps_until_steady(reference, vacuum_steps, std::int64_t{1} << 20), 0);
      EXPECT_GE(reference.y(), reference.earlier_y());
    }
  }
}

}  // namespace
