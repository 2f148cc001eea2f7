// The figures of each flight of a drag-verlet or drag-compare table, read
// off its printed rows, each with how far the table's own trajectory may be
// from it; and, for each drag trajectory, what the air takes from the flight
// (the true motion of the same body against the vacuum) and what the step
// adds (the table's trajectory against the true one).
//
// The tables do not hold their step or launch. The vacuum column is an
// exact parabola of them, x = vx·t, y = vy·t − g·t²/2 at t = k·step, so a
// least-squares fit over the whole column gives the step (its second
// difference is −g·step²) and the launch velocity, with bounds on how far
// the printing can move them.
//
// Platform-free: the standard library, the physics part and Boost.Odeint.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "figures/table_text.h"
#include "physics/constants.h"

namespace drag::figures {

// A figure and how far, at most, the value it stands for may be from it;
// not known where the table cannot give it: where the trajectory does not
// reach it, or, too_coarse, where the rows lie too far apart against the
// curve's change for the fits of them to agree on it.
struct measured {
  double value = std::numeric_limits<double>::quiet_NaN();
  double uncertainty = std::numeric_limits<double>::quiet_NaN();
  bool too_coarse = false;
  bool known() const { return value == value; }
};

enum class trajectory_kind {
  vacuum,
  linear_exact,      // drag-compare's closed-form column
  quadratic_verlet,  // the Verlet columns
  linear_verlet,
  quadratic_true,  // the true motion, computed here
  linear_true,
};

struct trajectory_figures {
  trajectory_kind kind = trajectory_kind::vacuum;
  measured peak_height, peak_x, peak_time;
  measured range, flight_time, landing_speed, landing_angle;  // m, s, m/s, degrees below
  // A drag trajectory: the range and peak height the air takes, the true
  // motion against the vacuum, in m and in per cent of the vacuum's; and
  // what the step adds, the table's trajectory minus the true one.
  measured range_lost, range_lost_percent, peak_lost, peak_lost_percent;
  measured range_added, peak_added;
  // The landing lies past the table's last row of this trajectory, found by
  // extrapolation (or, for the vacuum, on its parabola).
  bool landing_past_table = false;
};

enum class figures_problem {
  none,
  table,          // the table itself (see table_problem)
  too_short,      // too few rows to fix the step: a launch at 0°, or about
  not_parabola,   // the vacuum column is not a parabola of a launch
  step_mismatch,  // the step given is not the table's
};

// What the drag columns say of the drag and mass given: where some sample
// of them lies beyond what that n/m allows, the table was made with
// another, and the figures of the true motions and what the step adds
// would be those of another body. The n/m the columns show, where one
// meets them all.
struct drag_reading {
  bool contradicted = false;
  bool shown = false;
  measured n_m;  // kg/m over kg (kg/s over kg for linear drag)
};

struct table_figures {
  figures_problem problem = figures_problem::none;
  table_problem table = table_problem::none;
  std::uint64_t bad_row = 0;  // for a short row: which, and its count
  std::size_t bad_count = 0;
  table_kind kind = table_kind::verlet;
  std::uint64_t rows = 0;
  measured step;   // s
  measured speed;  // the launch speed, m/s
  measured angle;  // the launch angle as typed, in degrees of the tables' π (3.14159)
  // The table's trajectories in its order, then the true motions of its
  // drag laws: for drag-verlet vacuum, quadratic Verlet, quadratic true;
  // for drag-compare vacuum, linear exact, quadratic Verlet, linear Verlet,
  // quadratic true, linear true.
  std::vector<trajectory_figures> trajectories;
  drag_reading drag;
};

// The figures of the table in `table` (read from its start, twice), made
// with the body and air `air`. A
// positive `given_step` is checked against the table's own; the drag
// columns against `air` where `check_drag` asks for it (a reader of the
// table's own trajectories alone needs no drag).
table_figures read_figures(std::FILE* table, const drag_constants& air, double given_step = 0,
                           bool check_drag = true);

}  // namespace drag::figures
