// The true motion of the tables' body under gravity and drag, for the
// figures the step of a table has no part in: the closed form for linear
// drag, and for quadratic drag, which has none, an adaptive integration
// converged far below what a table can show.
#pragma once

#include "physics/constants.h"

namespace drag::figures {

enum class drag_law { linear, quadratic };

// The figures of a flight from the launch point with the launch velocity
// (vx, vy) in m/s: times in s, lengths in m, the landing's speed in m/s and
// angle in degrees below the horizontal. `error` is how far, at most, the
// computation itself may be from the exact motion, in the same units.
// range_lost and peak_lost are the vacuum's range and peak height less
// this flight's, computed apart so that a drag far too small to see keeps
// its digits.
struct flight {
  double peak_time = 0, peak_height = 0, peak_x = 0;
  double flight_time = 0, range = 0, landing_speed = 0, landing_angle = 0;
  double range_lost = 0, peak_lost = 0;
  bool landed = false;  // the body came back to the launch height
};

struct flight_error {
  double peak_time = 0, peak_height = 0, peak_x = 0;
  double flight_time = 0, range = 0, landing_speed = 0, landing_angle = 0;
  double range_lost = 0, peak_lost = 0;
};

// In vacuum, with the tables' g.
flight vacuum_flight(double vx, double vy);

// Under drag of the given law with the coefficient and mass of `air`; the
// error of the computation, where it is asked for.
flight drag_flight(drag_law law, const drag_constants& air, double vx, double vy,
                   flight_error* error = nullptr);

}  // namespace drag::figures
