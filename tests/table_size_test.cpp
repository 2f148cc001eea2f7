// Table sizes known before the run. drag-compare's: counted against the
// tables the program really writes, for launches whose rows hold the
// longest number texts and whose heights round to zero past the parabola.
// drag-verlet's lower bound: against the tables its row loop makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fly.h"
#include "four_trajectory_run.h"
#include "functia.h"
#include "physics/motion.h"
#include "physics/x87_precision.h"
#include "program_fixture.h"
#include "table/table_size.h"

namespace {

using namespace program_fixture;

static_assert(drag::fixed_line_length(drag::four_trajectory_layout) == 162,
              "eight fields of 20 characters, a blank and a line feed");
static_assert(drag::fixed_line_length(drag::two_trajectory_layout) == 0,
              "a 10-wide field can take an 11-character number");

drag::launch_values typed(double speed, double angle, double step) {
  return drag::launch_values(step, angle, speed);
}

TEST(TableSize, CountsTheRowsDragCompareWrites) {
  const struct {
    const char* input;
    drag::launch_values launch;
    const char* what;
  } cases[] = {
      {"10 45 0.1\n", typed(10, 45, 0.1), "the example: 16 rows"},
      {"300 45 0.001\n", typed(300, 45, 0.001), "tens of thousands of rows"},
      {"10 90 0.01\n", typed(10, 90, 0.01), "a vertical launch"},
      {"10 0 0.1\n", typed(10, 0, 0.1), "flat: the second height is below the ground"},
      {"-10 45 0.1\n", typed(-10, 45, 0.1), "a negative speed"},
      {"10 45 -0.1\n", typed(10, 45, -0.1), "a negative step"},
      {"-10 45 -0.1\n", typed(-10, 45, -0.1), "both negative: the parabola again"},
      // Flat, with a step so small that the heights -4.9·(k·step)² round to
      // -0, which passes the end test, until k is about 7100.
      {"10 0 1e-166\n", typed(10, 0, 1e-166), "heights that round to zero"},
      // Numbers of the longest text, 13 characters such as -1.23457e-308,
      // in the 20-wide fields. (Infinities and not-a-numbers are refused.)
      {"1e-310 225 1\n", typed(1e-310, 225, 1), "subnormal negative coordinates"},
      {"1e150 225 1e-5\n", typed(1e150, 225, 1e-5), "coordinates near 1e300"},
  };
  std::size_t longest_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    ASSERT_EQ(run_program(compare, directory.path(), c.input).status, 0);
    const std::string table = read_file(directory / "Zapis.txt");
    const double rows = drag::vacuum_flight_rows(c.launch);
    EXPECT_EQ(static_cast<double>(std::count(table.begin(), table.end(), '\n')), rows + 1);
    EXPECT_EQ(static_cast<double>(table.size()), drag::table_bytes(rows, 162));
    std::istringstream words(table);
    for (std::string word; words >> word;) longest_number = std::max(longest_number, word.size());
  }
  // The cases above do reach the longest text a field can hold.
  EXPECT_EQ(longest_number, drag::max_general_length);
}

TEST(TableSize, TablesNoDiskHoldsCountWithoutOverflow) {
  // About 144 million rows: the vacuum flight's steps, within a row.
  const drag::launch_values fine = typed(10, 45, 1e-8);
  EXPECT_NEAR(drag::vacuum_flight_rows(fine), fine.step_count(), 1);
  // Beyond the step counter: 2^63 rows, more than any disk holds.
  for (const double step : {1e-300, 0.0, 4.9e-324}) {
    SCOPED_TRACE(step);
    const double rows = drag::vacuum_flight_rows(typed(10, 45, step));
    EXPECT_EQ(rows, 0x1p63);
    EXPECT_TRUE(std::isfinite(drag::table_bytes(rows, 162)));
  }
  // A flat launch's heights round to zero for ever with this step.
  EXPECT_EQ(drag::vacuum_flight_rows(typed(10, 0, 1e-300)), 0x1p63);
}

// drag-compare's table ends on the vacuum's own end test, so its rows are
// the vacuum count: the run itself, row by row, on launches drawn as the
// Windows digit sweep draws them (and with negative steps and angles past
// the vertical), never gives more rows, nor fewer. On tables too long to
// run, up to 10^15 rows, the count's pass is the first below the ground
// of the 4096 before it, the end test not flickering there.
TEST(TableSize, DragCompareWritesItsVacuumCountAndNoMore) {
  drag::use_extended_precision();
  std::mt19937_64 random(20240702);
  std::uniform_real_distribution<double> unit(0, 1);
  struct counted_rows {
    std::int64_t rows = 0;
    bool add(const drag::integrated_row&) { return ++rows > 0; }
  };
  for (int i = 0; i < 240; ++i) {
    const bool long_table = i % 2 == 1;
    const double speed = std::exp(std::log(0.1) + unit(random) * (std::log(1e6) - std::log(0.1)));
    const double r = unit(random);
    const double angle = r < 0.05 ? 0 : r < 0.1 ? 45 : r < 0.15 ? 90 : unit(random) * 180;
    double flight = 2 * speed * std::sin(angle * 3.14159 / 180) / 9.8;
    if (flight < 1e-3) flight = 2 * speed / 9.8;
    const double rows = std::exp(std::log(10) + unit(random) * std::log(long_table ? 1e14 : 1e6));
    const double step = (unit(random) < 0.05 ? -1 : 1) * flight / rows;
    const drag::launch_values launch(step, angle, speed);
    SCOPED_TRACE(std::to_string(speed) + " " + std::to_string(angle) + " " + std::to_string(step));
    const double count = drag::vacuum_flight_rows(launch);
    const drag::launch_state start(launch);
    if (!long_table) {
      // (Steps far above the drag's time n/m·V make the quadratic
      // integration blow up, and the run then ends as not finite; its rows
      // are the same.)
      counted_rows table;
      EXPECT_NE(drag::run_four_trajectories(start, drag::table_constants, table),
                drag::run_end::stopped);
      EXPECT_EQ(static_cast<double>(table.rows), count);
      continue;
    }
    // Pass k computes the vacuum height of time k·step; the table's last
    // row is that of the first pass whose height is below the ground.
    const auto last = static_cast<drag::step_count>(count) - 1;
    EXPECT_FALSE(drag::vacuum_at(start, last).y >= 0);
    for (drag::step_count k = std::max<drag::step_count>(0, last - 4096); k < last; ++k)
      ASSERT_GE(drag::vacuum_at(start, k).y, 0) << "pass " << k << " of " << last;
  }
}

}  // namespace

namespace verlet_bound {

// drag-verlet's table as the program writes it, counted rather than
// written: its rows and its bytes, each line formatted as the program
// formats it.
struct real_table {
  double rows = 0;
  double bytes = 0;
};

real_table count_table(const drag::launch_values& launch) {
  const drag::launch_state start(launch);
  drag::quadratic_drag_verlet drag(start);
  constexpr auto& layout = drag::two_trajectory_layout;
  char line[drag::longest_line(layout) + drag::general_slack];
  real_table table;
  table.bytes = static_cast<double>(drag::put_header(line, layout) - line);
  for (drag::step_count l = 0; drag.Yv >= 0; ++l) {
    const drag::point vacuum = drag::vacuum_at(start, l);
    table.bytes += static_cast<double>(
        drag::put_row(line, {vacuum.x, vacuum.y, drag.Xv, drag.Yv}, layout) - line);
    ++table.rows;
    drag.advance();
  }
  return table;
}

// The bound the program refuses by, in bytes.
double bytes_at_least(double rows) {
  return rows > 0 ? drag::table_bytes(rows, drag::shortest_line(drag::two_trajectory_layout)) : 0;
}

// A number as the launch is typed: six significant digits.
double typed_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return std::strtod(text, nullptr);
}

// Launches drawn as the Windows digit sweep draws them (speeds even in
// their logarithm from 0.1 m/s to 1000 km/s, a tenth of the angles exactly
// 0, 45 or 90 degrees, the others even from 0 to 90), but with steps that
// give from 10 to `most_rows` rows over the vacuum flight rather than
// 20,000 at the most, so that many of the tables are long enough for the
// bound to come from coarse runs rather than from the table's own. The
// bound is never above the table's size, and within a tenth of it in at
// least nine launches of ten.
void check_bound_on_sweep(int launches, double most_rows, unsigned seed) {
  drag::use_extended_precision();
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  int coarse = 0, within_tenth = 0, no_bound = 0;
  std::vector<double> shares;
  for (int i = 0; i < launches; ++i) {
    const double speed = std::exp(std::log(0.1) + unit(random) * (std::log(1e6) - std::log(0.1)));
    const double r = unit(random);
    const double angle = r < 0.033 ? 0 : r < 0.067 ? 45 : r < 0.1 ? 90 : unit(random) * 90;
    double flight = 2 * speed * std::sin(angle * 3.14159 / 180) / 9.8;
    if (flight < 1e-3) flight = 2 * speed / 9.8;
    const double vacuum_rows =
        std::exp(std::log(10) + unit(random) * (std::log(most_rows) - std::log(10)));
    const drag::launch_values launch(typed_number(flight / vacuum_rows), typed_number(angle),
                                     typed_number(speed));
    SCOPED_TRACE(std::to_string(launch.speed()) + " " + std::to_string(launch.angle_degrees()) +
                 " " + std::to_string(launch.time_step()));
    const double rows = drag::verlet_flight_rows_at_least(launch);
    const real_table table = count_table(launch);
    EXPECT_LE(rows, table.rows);
    const double bytes = bytes_at_least(rows);
    EXPECT_LE(bytes, table.bytes);
    if (rows != table.rows) ++coarse;
    if (rows == 0) ++no_bound;
    if (bytes >= 0.9 * table.bytes) ++within_tenth;
    shares.push_back(bytes / table.bytes);
  }
  std::sort(shares.begin(), shares.end());
  std::printf(
      "%d launches up to %.0f rows over the vacuum flight: %d bounded below their count by coarse "
      "runs, %d without a bound; bound / size: lowest %.4f, tenth %.4f, median %.4f; within 10%%: "
      "%d\n",
      launches, most_rows, coarse, no_bound, shares.front(), shares[shares.size() / 10],
      shares[shares.size() / 2], within_tenth);
  EXPECT_GE(within_tenth, launches * 9 / 10);
}

TEST(VerletSizeBound, IsNeverAboveTheTableAndWithinATenthOfIt) {
  check_bound_on_sweep(300, 1e6, 20240617);
}

// The same up to 100 million rows, where the rounding of the heights
// starts to move the landing; a minute or two, so run on demand
// (--gtest_also_run_disabled_tests).
TEST(VerletSizeBound, DISABLED_IsNeverAboveTheLongestTables) {
  check_bound_on_sweep(300, 1e8, 20240618);
}

// Where the bound is exact, from the table's own run, and where there is
// none to be had.
TEST(VerletSizeBound, CountsShortTablesExactlyAndGivesNoBoundWhereThereIsNone) {
  drag::use_extended_precision();
  // The example: 14 rows, the table's own run.
  EXPECT_EQ(drag::verlet_flight_rows_at_least(typed(10, 45, 0.1)), 14);
  // Flat: the first step is below the ground.
  EXPECT_EQ(drag::verlet_flight_rows_at_least(typed(10, 0, 0.1)), 1);
  // A zero step writes two rows and ends on a not-a-number; nothing to
  // bound a long table by.
  EXPECT_EQ(drag::verlet_flight_rows_at_least(typed(10, 45, 0)), 0);
  // 1e-7: 14.4 million rows, 894 MB; the bound from coarse runs.
  const double rows = drag::verlet_flight_rows_at_least(typed(10, 45, 1e-7));
  EXPECT_GT(rows, 0.97 * 14423703);
  EXPECT_LT(rows, 14423703);
}

}  // namespace verlet_bound
