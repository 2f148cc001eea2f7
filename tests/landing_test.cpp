// Whether drag-verlet's integration lands, told before its run, and the run
// itself: the forecast's row counts against the recurrence written again in
// the test (reference_verlet.h), the guard of the row loop, and the check
// of the last row for infinities and not-a-numbers in both programs' runs.
// The launches here take at most a few million steps; those of the zone
// where the rounding decides, 10^8 steps and more, are landing_long_test's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "four_trajectory_run.h"
#include "physics/landing.h"
#include "physics/x87_precision.h"
#include "reference_verlet.h"
#include "two_trajectory_run.h"

namespace {

using drag::drag_constants;
using drag::landing_forecast;
using drag::launch_state;
using drag::launch_values;
using outcome = landing_forecast::outcome;
using testing_support::reference_verlet;

const drag_constants football{0.43, 0.0057};

launch_state launch(double speed, double angle, double step) {
  return launch_state(launch_values(step, angle, speed));
}

// The same state to the bit, a zero's sign apart (== takes -0 for 0): the
// forecast's way of making the steps against the reference's.
void expect_same_state(const drag::quadratic_drag_verlet& model,
                       const reference_verlet& reference) {
  const drag::quadratic_drag_verlet::recurrence a = model.state();
  const reference_verlet::state b = reference.now();
  const double got[] = {a.X, a.X_1, a.Y, a.Y_1, a.Vxv, a.Vyv, a.V};
  const double expected[] = {b.X, b.X_1, b.Y, b.Y_1, b.Vx, b.Vy, b.V};
  const char* names[] = {"X", "X_1", "Y", "Y_1", "Vxv", "Vyv", "V"};
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(got[i] == expected[i] || (std::isnan(got[i]) && std::isnan(expected[i])))
        << names[i] << ": " << std::hexfloat << got[i] << " against " << expected[i];
}

std::string named(double speed, double angle, double step) {
  char text[96];
  std::snprintf(text, sizeof text, "%.17g m/s, %.17g degrees, step %.17g", speed, angle, step);
  return text;
}

// A sink for a run's rows: counts them, keeps the last, stops at `most`.
template <std::size_t N>
struct counted_rows {
  std::int64_t most = INT64_MAX;
  std::int64_t rows = 0;
  std::array<double, N> last{};
  bool add(const std::array<double, N>& row) {
    last = row;
    return ++rows < most;
  }
};

// A number as a launch is typed: six significant digits.
double typed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return std::strtod(text, nullptr);
}

// Launches of every kind drawn at random (speeds from 1 mm/s to 1000 km/s,
// angles flat, steep, past the vertical and below the horizontal, negative
// steps, a football's drag) with steps for up to `most_rows` rows over the
// vacuum flight: the forecast, followed to the landing, gives the row count
// of the recurrence itself, and the program's run with its guard gives it
// too.
TEST(Forecast, GivesTheRowCountOfTheRecurrence) {
  drag::use_extended_precision();
  std::mt19937_64 random(20240701);
  std::uniform_real_distribution<double> unit(0, 1);
  constexpr double most_rows = 2e5;
  int counted = 0;
  for (int i = 0; i < 400; ++i) {
    const double speed = std::exp(std::log(1e-3) + unit(random) * std::log(1e9));
    const double r = unit(random);
    const double angle = r < 0.05   ? 0
                         : r < 0.15 ? 45
                         : r < 0.25 ? 90
                         : r < 0.3  ? 90 + unit(random) * 90
                         : r < 0.35 ? -unit(random) * 10
                                    : unit(random) * 90;
    const double flight = 2 * speed * std::fmax(std::sin(angle * 3.14159 / 180), 1e-3) / 9.8;
    const double rows = std::exp(std::log(10) + unit(random) * std::log(most_rows / 10));
    const double step = typed(flight / rows) * (unit(random) < 0.03 ? -1 : 1);
    const drag_constants air = unit(random) < 0.2 ? football : drag::table_constants;
    SCOPED_TRACE(named(speed, angle, step) + (air.n == football.n ? ", a football" : ""));
    const launch_state start = launch(typed(speed), typed(angle), step);
    reference_verlet reference(start, air);
    const std::int64_t reference_rows = reference.rows(static_cast<std::int64_t>(50 * most_rows));
    ASSERT_LT(reference.y(), 0) << "every one of these lands";
    // Halfway, the state itself.
    reference_verlet halfway(start, air);
    halfway.rows(reference_rows / 2);
    expect_same_state(
        drag::follow_steps(drag::quadratic_drag_verlet(start, air), reference_rows / 2), halfway);
    const landing_forecast f = drag::forecast_landing(start, air, drag::forecast_work{1} << 30,
                                                      drag::forecast_reach::landing);
    EXPECT_EQ(f.what, outcome::lands);
    EXPECT_EQ(f.rows, reference_rows);
    counted_rows<4> table;
    EXPECT_EQ(drag::run_two_trajectories(start, air, table), drag::run_end::landed);
    EXPECT_EQ(table.rows, reference_rows);
    counted += reference_rows > 1;
  }
  EXPECT_GT(counted, 250) << "most of them more than a row";
}

// About zero every double is a whole number of 2^-1074, the subnormal ones
// included, and a forecast follows heights there as in a binade, but for
// rounding near a half-spacing. Tiny speeds and steps: heights that stay
// -0 (no step moves the body), that climb a few spacings a step with
// gravity's term rounded away, or that land.
TEST(Forecast, FollowsHeightsAboutZero) {
  drag::use_extended_precision();
  const struct {
    double speed, angle, step;
    outcome expected;
    const char* why;
  } cases[] = {
      {1e-300, 45, 1e-300, outcome::never, "heights -0 for good: -0 >= 0 holds"},
      {3e-324, 90, 3e-324, outcome::never, "the least subnormal speed and step"},
      {1, 45, 5e-324, outcome::never, "a rise of a spacing a step, far below gravity's"},
      {1e-150, 45, 1e-152, outcome::lands, "heights of 1e-304, normal"},
      {1e-160, 45, 2e-162, outcome::lands, "heights of 1e-322, subnormal"},
      {1e-161, 80, 1e-162, outcome::lands, "a few spacings, gravity a whole one"},
      {10, 45, 0, outcome::lands, "a zero step: velocities 0/0, two rows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(named(c.speed, c.angle, c.step) + ": " + c.why);
    const launch_state start = launch(c.speed, c.angle, c.step);
    const landing_forecast f =
        drag::forecast_landing(start, drag::table_constants, drag::forecast_work{1} << 24);
    EXPECT_EQ(f.what, c.expected);
    reference_verlet reference(start, drag::table_constants);
    const std::int64_t rows = reference.rows(10000000);
    if (c.expected == outcome::lands) {
      EXPECT_FALSE(reference.y() >= 0);
      EXPECT_EQ(f.rows, rows);
    } else {
      EXPECT_GE(reference.y(), 0) << "still up after " << rows << " rows";
    }
  }
}

// States made for the rounding that the forecast follows exactly, with no
// drag (the term of every step is gravity's, g·step²) and heights in the
// binade from 1 to 2 m, whose spacing u is 2^-52 m: a body that falls onto
// 1 m, where its last step there rounds among the finer doubles below it;
// and terms at half a spacing, where the rounding of each height is a tie
// between two doubles and goes to the even one, which at a term of u/2
// takes nothing from the climb once the height and the move are an even
// number of spacings: the body never comes down.
TEST(Forecast, FollowsTheRoundingAtABinadesEdgeAndAtTies) {
  drag::use_extended_precision();
  const drag_constants no_drag{1.0, 0.0};
  const double u = 0x1p-52;
  const auto step_for = [](double term) { return std::sqrt(term / drag::g); };
  const auto model_at = [&](const reference_verlet::state& s, double step) {
    drag::quadratic_drag_verlet model(launch(1, 45, step), no_drag);
    model.resume({s.X, s.X_1, s.Y, s.Y_1, s.Vx, s.Vy, s.V});
    return model;
  };
  const auto forecast_from = [&](const reference_verlet::state& s, double step) {
    return drag::forecast_landing(model_at(s, step), 0, drag::forecast_work{1} << 24);
  };
  // The state after `steps` steps, both ways.
  const auto same_after = [&](const reference_verlet::state& s, double step, int steps) {
    reference_verlet reference(s, step, no_drag);
    for (int i = 0; i < steps; ++i) reference.step();
    expect_same_state(drag::follow_steps(model_at(s, step), steps), reference);
  };
  // Falling 2^-12 m a step onto 1 m; the term 0.4·u, a third of the finer
  // spacing below 1: the step from 1 goes to 1 - u/2, not 1.
  {
    const double h = step_for(0.4 * u);
    const double y = 1 + 1000 * 0x1p-12;
    const reference_verlet::state s{0, 0, y, y + 0x1p-12, 0, 0, 0};
    reference_verlet reference(s, h, no_drag);
    const std::int64_t rows = reference.rows(1000000);
    ASSERT_LT(reference.y(), 0);
    const landing_forecast f = forecast_from(s, h);
    EXPECT_EQ(f.what, outcome::lands);
    EXPECT_EQ(f.rows, rows);
    same_after(s, h, 1001);
  }
  // A term of 1.5·u, a tie between one and two spacings: two, the even
  // result, once the height and the move are even, and one until then.
  for (const double start : {1.5, 1.5 + u}) {
    SCOPED_TRACE(start);
    const reference_verlet::state s{0, 0, start, start - 1000 * u, 0, 0, 0};
    for (const int steps : {1, 2, 3, 100, 5000}) same_after(s, step_for(1.5 * u), steps);
  }
  // A term of u/2 (within the 2048th of a spacing that the 64-bit sums
  // round to a tie), from an even height and move, and from an odd one,
  // which the first steps make even: the body climbs for good.
  for (const double start : {1.5, 1.5 + u}) {
    SCOPED_TRACE(start);
    const double h = step_for(0.5 * u);
    const reference_verlet::state s{0, 0, start, start - 1000 * u, 0, 0, 0};
    EXPECT_EQ(forecast_from(s, h).what, outcome::never);
    same_after(s, h, 100000);
    reference_verlet reference(s, h, no_drag);
    reference.step();
    reference.step();
    const double rise = reference.y() - reference.earlier_y();
    EXPECT_GT(rise, 0);
    for (int i = 0; i < 1 << 20; ++i) {
      reference.step();
      ASSERT_EQ(reference.y() - reference.earlier_y(), rise) << "step " << i;
    }
  }
}

// The guard of the row loop: at 10 m/s and 45° with a step of 1e-12 the
// body loses gravity's term once a micrometre up, some 10^5 rows in. With
// no forecast before it, the run stops there as one that never ends, its
// rows until then the recurrence's own; a run that lands is not stopped.
TEST(Guard, StopsARunThatNeverLandsAndNoOther) {
  drag::use_extended_precision();
  const launch_state start = launch(10, 45, 1e-12);
  // (Stopped, and the test failed, should the guard not stop it in 10^7.)
  struct compared_rows {
    reference_verlet reference;
    std::int64_t rows = 0;
    std::int64_t differ = 0;
    bool add(const std::array<double, 4>& row) {
      differ += row[3] != reference.y();
      reference.step();
      return ++rows < 10000000;
    }
  } table{reference_verlet(start, drag::table_constants)};
  ASSERT_EQ(drag::run_two_trajectories(start, drag::table_constants, table),
            drag::run_end::endless);
  EXPECT_EQ(table.differ, 0);
  EXPECT_EQ(table.rows % drag::landing_guard::interval, 0);
  // Stopped within a few looks of where the height began to rise by the
  // same amount every step (but where the spacing doubles).
  reference_verlet reference(start, drag::table_constants);
  std::int64_t steady_from = -1;
  double rise = -1;
  for (std::int64_t row = 0; row < table.rows; ++row) {
    const double before = reference.y();
    reference.step();
    const double now = reference.y() - before;
    if (now != rise && std::ilogb(before) == std::ilogb(reference.y())) steady_from = row;
    rise = now;
  }
  EXPECT_GT(rise, 0);
  EXPECT_LT(table.rows - steady_from, 3 * drag::landing_guard::interval);
  // And as far again, the reference still rises.
  for (std::int64_t row = 0; row < table.rows; ++row) {
    const double before = reference.y();
    reference.step();
    ASSERT_GT(reference.y(), before) << "row " << table.rows + row;
  }

  // A table that lands, long enough for many looks, to the end.
  counted_rows<4> landing;
  EXPECT_EQ(drag::run_two_trajectories(launch(10, 45, 1e-6), drag::table_constants, landing),
            drag::run_end::landed);
  EXPECT_EQ(landing.rows, 1443042);
}

// Infinities and not-a-numbers: once in a column they stay there, so the
// last row a run gives says whether any did. A drag that pushes the body on
// (n < 0) makes the speed grow without bound: the first rows are finite,
// later ones overflow. drag-verlet's zero step gives two rows of zeros and
// then not-a-number heights, which end the table unwritten: no row holds
// one.
TEST(RunEnd, TheLastRowTellsOfInfinitiesAndNotANumbers) {
  drag::use_extended_precision();
  const drag_constants pushing{1.0, -1.0};
  counted_rows<4> verlet;
  EXPECT_EQ(drag::run_two_trajectories(launch(10, 45, 0.01), pushing, verlet),
            drag::run_end::not_finite);
  EXPECT_GT(verlet.rows, 3);
  bool finite = true;
  for (const double v : verlet.last) finite = finite && std::isfinite(v);
  EXPECT_FALSE(finite) << "the last row the run gave";

  counted_rows<4> zero_step;
  EXPECT_EQ(drag::run_two_trajectories(launch(10, 45, 0), drag::table_constants, zero_step),
            drag::run_end::landed);
  EXPECT_EQ(zero_step.rows, 2);

  struct compare_rows {
    std::int64_t rows = 0;
    bool add(const drag::integrated_row&) { return ++rows > 0; }
  } compare;
  EXPECT_EQ(drag::run_four_trajectories(launch(10, 45, 0.01), pushing, compare),
            drag::run_end::not_finite);
  EXPECT_EQ(drag::run_four_trajectories(launch(10, 45, 0.01), drag::table_constants, compare),
            drag::run_end::landed);
}

// Where gravity's term cannot be lost while the body climbs, no forecast is
// needed: each step then takes at least half of it from the climb. Just
// past that step the body still turns below the height the argument gives
// it; the forecast is made up to a few times the step where the rounding
// decides.
TEST(Screen, NeedsNoForecastWhereEveryClimbingStepKeepsHalfOfGravity) {
  drag::use_extended_precision();
  for (const double speed : {0.1, 10.0, 1000.0}) {
    for (const double angle : {5.0, 45.0, 90.0}) {
      SCOPED_TRACE(named(speed, angle, 0));
      // The step where the spacing at twice the vacuum top is gravity's
      // term: below it the forecast is needed, far above it not.
      const double climb = speed * std::sin(angle * 3.14159 / 180);
      const double top = climb * climb / drag::g;
      const double step = std::sqrt(std::ldexp(1.0, std::ilogb(top) - 52) / drag::g);
      EXPECT_TRUE(drag::gravity_may_be_lost(launch(speed, angle, step / 2), drag::table_constants));
      EXPECT_FALSE(
          drag::gravity_may_be_lost(launch(speed, angle, step * 4), drag::table_constants));
    }
  }
  // Nothing the argument needs: the forecast's to tell.
  EXPECT_TRUE(drag::gravity_may_be_lost(launch(10, 45, -1e-3), drag::table_constants));
  EXPECT_TRUE(drag::gravity_may_be_lost(launch(10, 45, 0), drag::table_constants));
  EXPECT_TRUE(drag::gravity_may_be_lost(launch(1e-300, 45, 1e-300), drag::table_constants));
  // A first step that falls ends the table at once.
  EXPECT_FALSE(drag::gravity_may_be_lost(launch(10, -45, 1e-3), drag::table_constants));
}

}  // namespace
