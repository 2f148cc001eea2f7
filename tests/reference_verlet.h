// The quadratic-drag Verlet recurrence of drag-verlet's table, written again
// from its formulas for the tests, apart from the program's model class:
// every stored quantity a double, every formula carried in extended
// precision (64-bit significands: the x87 unit's long double, or the
// portable arithmetic that rounds as it does) from left to right, as the
// tables' arithmetic is.
// The launch's speed, step, and the angle's sine and cosine (correctly
// rounded to long double, checked in models_test) are the inputs.
#pragma once

#include <cmath>
#include <cstdint>

#include "physics/constants.h"
#include "physics/motion.h"

namespace testing_support {

class reference_verlet {
 public:
  reference_verlet(const drag::launch_state& launch, const drag::drag_constants& air)
      : n_over_m(drag::extended{air.n} / air.m),
        h(launch.step),
        X_1(drag::to_double(-launch.cos_Brad * launch.Vo * launch.step)),
        Y_1(drag::to_double(-launch.sin_Brad * launch.Vo * launch.step)),
        Vx(drag::to_double(launch.cos_Brad * launch.Vo)),
        Vy(drag::to_double(launch.sin_Brad * launch.Vo)),
        V(launch.Vo) {}

  // From any state: the positions, those a step earlier, and the velocity
  // and speed the next step goes by.
  struct state {
    double X, X_1, Y, Y_1, Vx, Vy, V;
  };
  reference_verlet(const state& s, double step, const drag::drag_constants& air)
      : n_over_m(drag::extended{air.n} / air.m),
        h(step),
        X(s.X),
        Y(s.Y),
        X_1(s.X_1),
        Y_1(s.Y_1),
        Vx(s.Vx),
        Vy(s.Vy),
        V(s.V) {}

  void step() {
    using drag::extended;
    using drag::to_double;
    const extended drag = n_over_m * V;
    const double next_x = to_double(extended{2.0} * X - X_1 - drag * Vx * h * h);
    const double next_y = to_double(extended{2.0} * Y - Y_1 - (drag * Vy + 9.8) * h * h);
    const extended twice_h = extended{h} + h;
    Vx = to_double((extended{next_x} - X_1) / twice_h);
    Vy = to_double((extended{next_y} - Y_1) / twice_h);
    V = std::sqrt(to_double(extended{Vx} * Vx + extended{Vy} * Vy));
    X_1 = X;
    X = next_x;
    Y_1 = Y;
    Y = next_y;
  }

  // The table's rows: the passes while the height is at or above zero, up
  // to `most` of them; the height stays where the last pass left it.
  std::int64_t rows(std::int64_t most) {
    std::int64_t passes = 0;
    for (; Y >= 0 && passes < most; ++passes) step();
    return passes;
  }

  state now() const { return {X, X_1, Y, Y_1, Vx, Vy, V}; }
  double x() const { return X; }
  double y() const { return Y; }
  double earlier_y() const { return Y_1; }

 private:
  drag::extended n_over_m;
  double h;
  double X = 0, Y = 0;
  double X_1, Y_1;
  double Vx, Vy, V;
};

}  // namespace testing_support
