// The check of a table's drag columns, each model alone, on columns made
// without any of the companion's code: the recurrences and the closed form
// of flight_reference.h in quadruple precision, printed as printf's %.6g
// prints them. The n/m a column was made with is taken; another, which its
// digits can tell, is refused, and the n/m read off the column holds the
// true one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "figures/drag_columns.h"
#include "flight_reference.h"

namespace {

using drag::figures::drag_column;
using reference::quad;

drag::figures::printed printed_of(quad value) {
  char text[40];
  const int length = std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return {std::strtod(text, nullptr), drag::figures::sixth_digit_unit(text, text + length)};
}

TEST(DragColumns, TheirOwnDragIsTakenAndAnotherRefusedWithTheOneTheyShow) {
  const struct {
    drag_column column;
    reference::model model;
    double Vo, Agrad, step, n, m;
    double given_n_m;  // read with this n/m
    bool refused;
    const char* why;
  } cases[] = {
      {drag_column::quadratic_verlet, reference::model::quadratic_verlet, 300, 45, 0.001, 1e-5, 1,
       1e-5, false, "the lesson's launch, its own drag"},
      {drag_column::quadratic_verlet, reference::model::quadratic_verlet, 300, 45, 0.001, 1e-5, 1,
       2e-5, true, "twice its drag"},
      {drag_column::quadratic_verlet, reference::model::quadratic_verlet, 20, 45, 0.001, 0.0057,
       0.43, 1e-5, true, "a football read with the programs' drag"},
      {drag_column::quadratic_verlet, reference::model::quadratic_verlet, 20, 90, 0.01, 0.0057,
       0.43, 0.0057 / 0.5, true, "vertical: x only 1.3e-6 of y, the wrong mass"},
      {drag_column::linear_verlet, reference::model::linear_verlet, 30, 60, 0.001, 0.0057, 0.43,
       0.0057 / 0.43, false, "a football, linear drag, its own"},
      {drag_column::linear_verlet, reference::model::linear_verlet, 30, 60, 0.001, 0.0057, 0.43,
       0.006 / 0.43, true, "a football, linear drag, 5% more"},
      {drag_column::linear_exact, reference::model::linear_exact, 30, 60, 0.001, 0.0057, 0.43,
       0.0057 / 0.43, false, "the closed form, its own"},
      {drag_column::linear_exact, reference::model::linear_exact, 30, 60, 0.001, 0.0057, 0.43,
       0.006 / 0.43, true, "the closed form, 5% more"},
      {drag_column::linear_exact, reference::model::linear_exact, 300, 45, 0.01, 1e-5, 1, 1e-5,
       false, "the closed form at the programs' drag: two terms of 1e8 m cancel"},
      {drag_column::linear_exact, reference::model::linear_exact, 300, 45, 0.01, 1e-5, 1, 2e-5,
       true, "twice the programs' drag"},
      {drag_column::linear_verlet, reference::model::linear_verlet, 1000, 10, 1e-4, 1e-5, 1,
       0.0057 / 0.43, true, "a football's drag given for a flat throw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const reference::launch l = reference::launch_of(c.Vo, c.Agrad, c.step, {c.m, c.n});
    const std::size_t count =
        static_cast<std::size_t>(static_cast<double>(2 * l.vy / drag::g / l.step)) + 1;
    const std::vector<reference::point> points = reference::samples(l, c.model, count);
    drag::figures::column_samples kept;
    for (std::size_t k = 0; k < points.size(); ++k)
      kept.consider(static_cast<std::int64_t>(k), printed_of(points[k].x), printed_of(points[k].y));
    // The launch exact: the check's allowance is the printing's and the
    // rounding a table of doubles would add.
    const drag::figures::fitted_launch launch{
        static_cast<drag::figures::real>(l.vy * l.step),
        static_cast<drag::figures::real>(-drag::g * l.step * l.step / 2),
        static_cast<drag::figures::real>(l.vx * l.step),
        0,
        0,
        0};
    const drag::figures::drag_verdict v =
        drag::figures::check_drag(c.column, kept.kept(), launch, c.given_n_m);
    EXPECT_EQ(v.contradicted, c.refused);
    if (!c.refused) {
      EXPECT_TRUE(v.checked);
      continue;
    }
    ASSERT_TRUE(v.shown);
    const double truth = c.n / c.m;
    EXPECT_LE(std::fabs(static_cast<double>(v.n_m) - truth), static_cast<double>(v.n_m_uncertainty))
        << static_cast<double>(v.n_m) << " ± " << static_cast<double>(v.n_m_uncertainty);
    // Six digits over a flight fix n/m to within a few per cent at worst.
    EXPECT_LE(static_cast<double>(v.n_m_uncertainty), 0.05 * truth);
  }
}

}  // namespace
