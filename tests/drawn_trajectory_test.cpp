// The page's polyline of a trajectory (wasm/drawn_trajectory.h): however
// many rows, a bounded number of points, in the rows' order, that keep the
// first and last row, every stretch's highest and lowest (the peak, the
// dips, a lone spike), and every row of a table short enough to draw whole.
#include "drawn_trajectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

struct row_case {
  const char* why;
  std::int64_t rows;
  double expected_rows;  // what the page knows beforehand (0: nothing)
  std::function<double(std::int64_t)> y;
};

double parabola(std::int64_t k, std::int64_t rows) {
  const double t = static_cast<double>(k) / static_cast<double>(rows);
  return t * (1 - t);
}

TEST(DrawnTrajectory, KeepsTheExtremesInABoundedPolylineInTheRowsOrder) {
  constexpr std::int64_t many = 3'000'000;
  const row_case cases[] = {
      {"a short table: every row drawn", 1000, 1000,
       [](std::int64_t k) { return parabola(k, 1000); }},
      {"many rows, their count known", many, many,
       [](std::int64_t k) { return parabola(k, many); }},
      {"many rows, their count unknown: stretches merged as they come", many, 0,
       [](std::int64_t k) { return parabola(k, many); }},
      {"a count known too low (drag-verlet's is at least)", many, many / 10,
       [](std::int64_t k) { return parabola(k, many); }},
      {"a lone spike and a lone dip in the middle of stretches", many, many,
       [](std::int64_t k) {
         if (k == 1'234'567) return 5.0;
         if (k == 2'345'679) return -5.0;
         return parabola(k, many);
       }},
      {"an oscillation faster than the stretches", many, many,
       [](std::int64_t k) { return (k % 7 == 3 ? 1.0 : 0.0) - static_cast<double>(k % 5) * 0.1; }},
  };
  for (const row_case& c : cases) {
    SCOPED_TRACE(c.why);
    drag::drawn_trajectory drawn(c.expected_rows);
    double highest = -INFINITY, lowest = INFINITY;
    for (std::int64_t k = 0; k < c.rows; ++k) {
      const double y = c.y(k);
      highest = std::max(highest, y);
      lowest = std::min(lowest, y);
      drawn.add(static_cast<double>(k), y);
    }
    std::vector<double> points;
    drawn.put_points(points);
    ASSERT_EQ(points.size() % 2, 0u);
    const std::size_t n = points.size() / 2;
    EXPECT_LE(n, 4 * 2 * drag::drawn_trajectory::most_stretches);
    if (c.rows <= static_cast<std::int64_t>(drag::drawn_trajectory::most_stretches)) {
      ASSERT_EQ(n, static_cast<std::size_t>(c.rows));
    }
    // x is the row: the first row, the last, and each point a row of the
    // table later than the one before.
    EXPECT_EQ(points.front(), 0.0);
    EXPECT_EQ(points[2 * (n - 1)], static_cast<double>(c.rows - 1));
    double top = -INFINITY, bottom = INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = points[2 * i], y = points[2 * i + 1];
      if (i > 0) {
        EXPECT_GT(x, points[2 * (i - 1)]) << "point " << i;
      }
      EXPECT_EQ(y, c.y(static_cast<std::int64_t>(x))) << "point " << i << " is its row's";
      top = std::max(top, y);
      bottom = std::min(bottom, y);
    }
    EXPECT_EQ(top, highest);
    EXPECT_EQ(bottom, lowest);
  }
}

// Every stretch keeps its own highest and lowest, not only the whole
// table's: on a sawtooth each tooth's top is drawn, however the teeth fall
// on the stretches.
TEST(DrawnTrajectory, EveryToothOfASawtoothIsDrawn) {
  constexpr std::int64_t rows = 2'000'000, tooth = 1'000;
  drag::drawn_trajectory drawn(static_cast<double>(rows));
  for (std::int64_t k = 0; k < rows; ++k)
    drawn.add(static_cast<double>(k), static_cast<double>(k % tooth));
  std::vector<double> points;
  drawn.put_points(points);
  std::int64_t tops = 0;
  for (std::size_t i = 1; i < points.size(); i += 2) tops += points[i] == tooth - 1 ? 1 : 0;
  EXPECT_EQ(tops, rows / tooth);
}

}  // namespace
