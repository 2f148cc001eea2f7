// The constants of every flight the tables show.
#pragma once

namespace drag {

// Gravity, m/s²: 9.8, as the tables have always used it, not the standard
// 9.80665. The vacuum flight time, the parabola and every model take it
// from here.
inline constexpr double g = 9.8;

// The launch point, m.
inline constexpr double Xo = 0, Yo = 0;

// The body and the air it moves through: its mass m (kg) and the drag
// coefficient n, of a force n·V² against the velocity for quadratic drag
// (kg/m) or n·v for linear drag (kg/s). The models use only the ratio n/m
// (and m/n). The programs always fly the body below; other values are for
// lessons in which the drag can be seen (a football is about n = 0.0057
// kg/m at m = 0.43 kg).
struct drag_constants {
  double m = 1.0;
  double n = 0.00001;
};

// What the two programs' tables are computed with.
inline constexpr drag_constants table_constants{};

}  // namespace drag
