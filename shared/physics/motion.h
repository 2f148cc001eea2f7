// The vacuum parabola and the quadratic-drag Verlet integration, which both
// programs tabulate.
//
// The physics part (shared/physics/): the launch values, the motion models
// and the arithmetic they are computed in. It uses neither the table part
// nor the console part; both of them, and the programs, may use it.
#pragma once

#include <cmath>

#include "physics/constants.h"
#include "physics/extended.h"
#include "physics/launch.h"
#include "physics/rounded_math.h"
#include "physics/step_count.h"

namespace drag {

// What the models take from the launch object. The launch velocity
// components are cos(Brad)·Vo and sin(Brad)·Vo. The cosine and sine are
// results inside those formulas, so they keep their 64-bit significands
// until the formula's value is stored: rounded to double first, they would
// start a Verlet recurrence one unit in the last place off in most runs.
// They are taken once here, correctly rounded (rounded_math.h) so that
// every system starts the same recurrences, and give the same value
// wherever a formula needs them.
struct launch_state {
  double Vo;
  double step;
  extended cos_Brad;
  extended sin_Brad;

  explicit launch_state(const launch_values& launch)
      : Vo(launch.speed()),
        step(launch.time_step()),
        cos_Brad(rounded_cos(launch.angle_radians())),
        sin_Brad(rounded_sin(launch.angle_radians())) {}
};

struct point {
  double x;
  double y;
};

// The body in vacuum at time k·step.
inline point vacuum_at(const launch_state& s, step_count k) {
  const double t = static_cast<double>(k);
  return {to_double(s.cos_Brad * s.Vo * t * s.step),
          to_double(s.sin_Brad * s.Vo * t * s.step - extended{t} * g * s.step * t * s.step * 0.5)};
}

// Position Verlet under gravity and a drag force n·V² against the velocity,
// with the velocity taken as the central difference around the previous
// position. (Xv, Yv) is the newest position: after the j-th step, the body
// at time j·step.
class quadratic_drag_verlet {
 public:
  explicit quadratic_drag_verlet(const launch_state& s, const drag_constants& air = table_constants)
      : n_m(extended{air.n} / air.m),
        step(s.step),
        // One launch-velocity step behind the launch point, not the true
        // earlier position: the Verlet height starts g·step²/2 below the
        // parabola and falls further behind by that much every step.
        X_1(to_double(-s.cos_Brad * s.Vo * s.step)),
        Y_1(to_double(-s.sin_Brad * s.Vo * s.step)),
        Vxv(to_double(s.cos_Brad * s.Vo)),
        Vyv(to_double(s.sin_Brad * s.Vo)),
        V(s.Vo) {}

  // The same model with another earlier position, such as the true one to
  // second order (a step study compares the two starts).
  quadratic_drag_verlet(const launch_state& s, point earlier,
                        const drag_constants& air = table_constants)
      : quadratic_drag_verlet(s, air) {
    X_1 = earlier.x;
    Y_1 = earlier.y;
  }

  // One step: the new position from the current speed and velocity, the
  // velocity as the central difference around the previous position, the
  // speed, and the positions moved on. Each part needs the one before it,
  // and the next step needs the speed, so the steps are one chain.
  void advance() {
    Xv = moved(X, X_1, across(n_m, V, Vxv, step));
    Yv = moved(Y, Y_1, upward(n_m, V, Vyv, step));
    keep_as_double(Xv);
    keep_as_double(Yv);
    Vxv = velocity(Xv, X_1, step);
    Vyv = velocity(Yv, Y_1, step);
    keep_as_double(Vxv);
    keep_as_double(Vyv);
    V = speed(Vxv, Vyv);
    keep_as_double(V);
    X_1 = X;
    X = Xv;
    Y_1 = Y;
    Y = Yv;
  }

  // The parts of a step, each as advance() computes it, for whatever follows
  // the recurrence by other means than its steps (physics/landing.h): what a
  // step takes from 2·X − X_1 across (the drag) and upward (the drag and
  // gravity), the new position, the central difference, the speed.
  static extended across(extended n_m, double V, double Vxv, double step) {
    return n_m * V * Vxv * step * step;
  }
  static extended upward(extended n_m, double V, double Vyv, double step) {
    return (n_m * V * Vyv + g) * step * step;
  }
  static double moved(double X, double X_1, extended term) {
    return to_double(2 * extended{X} - X_1 - term);
  }
  static double velocity(double Xv, double X_1, double step) {
    return to_double((extended{Xv} - X_1) / (extended{step} + step));
  }
  static double speed(double Vxv, double Vyv) {
    return std::sqrt(to_double(extended{Vxv} * Vxv + extended{Vyv} * Vyv));
  }
  // The largest speed whose square is a double: from about there on the
  // speed of the first step overflows, whatever the step.
  static constexpr double fastest_squared = 0x1.fffffffffffffp511;  // 1.34078e154

  // Everything the next step reads that changes from step to step: the
  // current and earlier positions, and the velocity and speed of the step
  // before. After a step Xv and Yv are X and Y.
  struct recurrence {
    double X, X_1, Y, Y_1, Vxv, Vyv, V;
  };
  recurrence state() const { return {X, X_1, Y, Y_1, Vxv, Vyv, V}; }
  // Takes up the recurrence at `r`, as if the steps that led there had
  // been made.
  void resume(const recurrence& r) {
    X = Xv = r.X;
    X_1 = r.X_1;
    Y = Yv = r.Y;
    Y_1 = r.Y_1;
    Vxv = r.Vxv;
    Vyv = r.Vyv;
    V = r.V;
  }
  extended drag_ratio() const { return n_m; }
  double time_step() const { return step; }

  double Xv = Xo;
  double Yv = Yo;

 private:
  // n/m, formed first in the drag term and kept as the formula has it.
  extended n_m;
  double step;
  double X = Xo;
  double Y = Yo;
  double X_1;
  double Y_1;
  double Vxv;
  double Vyv;
  double V;
};

}  // namespace drag
