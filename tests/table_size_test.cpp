// drag-compare's table size, known before the run: counted against the
// tables the program really writes, for launches whose rows hold the
// longest number texts and whose heights round to zero past the parabola.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "fly.h"
#include "functia.h"
#include "run_program.h"
#include "table/table_size.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::scratch_directory;

const std::string compare = DRAG_COMPARE_PROGRAM;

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
      // and infinities and not-a-numbers, in the 20-wide fields.
      {"1e308 45 1e308\n", typed(1e308, 45, 1e308), "infinite products"},
      {"1e-310 225 1\n", typed(1e-310, 225, 1), "subnormal negative coordinates"},
      {"1.7e308 225 1e-5\n", typed(1.7e308, 225, 1e-5), "coordinates near the largest double"},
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

}  // namespace
