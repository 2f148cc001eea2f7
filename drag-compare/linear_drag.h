// Drag proportional to the velocity itself: the exact solution, and the same
// position-Verlet integration as the quadratic model with the linear force.
#pragma once

#include <cmath>

#include "physics/library_exp.h"
#include "physics/motion.h"

namespace drag {

// x(t) = (m/n)·Vxt·(1 − e^(−n·t/m)),
// y(t) = (m/n)·((m/n)·g + Vyt)·(1 − e^(−n·t/m)) − (m/n)·g·t.
class linear_drag_exact {
 public:
  explicit linear_drag_exact(const launch_state& s, const drag_constants& air = table_constants)
      : n(air.n),
        m(air.m),
        m_n(extended{m} / n),
        step(s.step),
        Vxt(to_double(s.cos_Brad * s.Vo)),
        Vyt(to_double(s.sin_Brad * s.Vo)),
        A(to_double(m_n * Vxt)),
        B(to_double(m_n * (m_n * g + Vyt))),
        m_inverse(1 / extended{m}),
        m_inverse_exact(is_power_of_two(m)) {}

  // The body at time k·step.
  point at(step_count k) const {
    const double t = static_cast<double>(k);
    // The height is the difference of two terms of about 1e6·t metres each:
    // six digits cancel, so the exponential's result is kept in extended
    // precision, as every term of one formula is, until Yt is stored.
    // Dividing by a power of two is multiplying by its inverse, exactly:
    // the tables' m = 1 costs no division a row.
    const extended elapsed = -extended{n} * t * step;
    const extended e =
        closed_form_exp(to_double(m_inverse_exact ? elapsed * m_inverse : elapsed / m));
    const extended drop = 1 - e;
    return {to_double(drop * A + Xo), to_double(drop * B + Yo - extended{t} * g * step * m_n)};
  }

 private:
  double n;
  double m;
  extended m_n;  // m/n, as each formula forms it first
  double step;
  double Vxt;
  double Vyt;
  double A;
  double B;
  static bool is_power_of_two(double v) {
    int exponent;
    return std::isnormal(v) && std::fabs(std::frexp(v, &exponent)) == 0.5;
  }

  extended m_inverse;    // 1/m, exact where m is a power of two
  bool m_inverse_exact;  // and so a/m = a·(1/m)
};

// Position Verlet under gravity and the drag force −n·v, its velocity the
// central difference around the previous position. Unlike the quadratic
// model it needs no speed. (Xv2, Yv2) is the newest position.
class linear_drag_verlet {
 public:
  explicit linear_drag_verlet(const launch_state& s, const drag_constants& air = table_constants)
      : n_m(extended{air.n} / air.m),
        step(s.step),
        // One launch-velocity step behind, as in the quadratic model: the
        // height falls behind the exact solution by about g·step·t/2.
        X2_1(to_double(-s.cos_Brad * s.Vo * s.step)),
        Y2_1(to_double(-s.sin_Brad * s.Vo * s.step)),
        Vxv2(to_double(s.cos_Brad * s.Vo)),
        Vyv2(to_double(s.sin_Brad * s.Vo)) {}

  // The same model with another earlier position, as the quadratic one.
  linear_drag_verlet(const launch_state& s, point earlier,
                     const drag_constants& air = table_constants)
      : linear_drag_verlet(s, air) {
    X2_1 = earlier.x;
    Y2_1 = earlier.y;
  }

  // One step: the new position, the velocity as the central difference
  // around the previous position, and the positions moved on.
  void advance() {
    Xv2 = to_double(2 * extended{X2} - X2_1 - n_m * Vxv2 * step * step);
    Yv2 = to_double(2 * extended{Y2} - Y2_1 - (n_m * Vyv2 + g) * step * step);
    keep_as_double(Xv2);
    keep_as_double(Yv2);
    Vxv2 = to_double((extended{Xv2} - X2_1) / (extended{step} + step));
    Vyv2 = to_double((extended{Yv2} - Y2_1) / (extended{step} + step));
    keep_as_double(Vxv2);
    keep_as_double(Vyv2);
    X2_1 = X2;
    X2 = Xv2;
    Y2_1 = Y2;
    Y2 = Yv2;
  }

  // The position before the newest: after a step, the one it moved on from.
  point earlier() const { return {X2_1, Y2_1}; }

  double Xv2 = Xo;
  double Yv2 = Yo;

 private:
  extended n_m;  // n/m, formed first in the drag term
  double step;
  double X2 = Xo;
  double Y2 = Yo;
  double X2_1;
  double Y2_1;
  double Vxv2;
  double Vyv2;
};

}  // namespace drag
