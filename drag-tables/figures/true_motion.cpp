#include "figures/true_motion.h"

#include <algorithm>
#include <array>
#include <cmath>

// Boost.Odeint (Debian's libboost-dev, header-only): a well-kept library of
// integrators. Its Runge–Kutta–Fehlberg 7(8) stepper with step-size control
// follows the flight to a tolerance far below anything a table can show,
// and the same stepper, one step of the length that reaches it, finds the
// peak and the landing between two of its steps.
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_fehlberg78.hpp>

namespace drag::figures {
namespace {

using real = long double;
constexpr real degrees_per_radian = 57.295779513082320876798154814105170332L;

// (1 − e^(−u))/u and (e^(−u) − 1 + u)/u², by their series where u is small
// and they would cancel.
real f1(real u) {
  return std::fabs(u) < 1e-4L ? 1 - u / 2 + u * u / 6 - u * u * u / 24 : -std::expm1(-u) / u;
}
real f2(real u) {
  if (std::fabs(u) < 0.05L) {
    // Σ (−u)^j/(j+2)!: 1/2 − u/6 + u²/24 − ...
    real term = 0.5L, sum = 0;
    for (int j = 0; j < 20; ++j) {
      sum += term;
      term *= -u / (j + 3);
    }
    return sum;
  }
  return (std::expm1(-u) + u) / (u * u);
}

void set_landing(flight& f, real vx, real vy) {
  f.landing_speed = static_cast<double>(std::hypot(vx, vy));
  f.landing_angle = static_cast<double>(std::atan2(-vy, vx) * degrees_per_radian);
}

// Linear drag, k = n/m: x = vx·t·f1(kt), y = vy·t·f1(kt) − g·t²·f2(kt).
flight linear_flight(const drag_constants& air, real vx, real vy) {
  flight f;
  if (!(vy > 0)) return f;
  const real k = static_cast<real>(air.n) / air.m;
  auto x = [&](real t) { return vx * t * f1(k * t); };
  auto y = [&](real t) { return vy * t * f1(k * t) - g * t * t * f2(k * t); };
  auto vy_at = [&](real t) { return vy * std::exp(-k * t) - g * t * f1(k * t); };
  // vy(t) = 0 where e^(kt) = 1 + k·vy/g.
  const real peak = std::log1p(k * vy / g) / k;
  f.peak_time = static_cast<double>(peak);
  f.peak_height = static_cast<double>(y(peak));
  f.peak_x = static_cast<double>(x(peak));
  // The landing after the peak, by Newton's method from the vacuum's.
  real t = 2 * vy / g;
  for (int i = 0; i < 200; ++i) {
    const real step = y(t) / vy_at(t);
    t -= step;
    if (std::fabs(step) <= 1e-19L * t) break;
  }
  f.landed = t > peak;
  f.flight_time = static_cast<double>(t);
  f.range = static_cast<double>(x(t));
  set_landing(f, vx * std::exp(-k * t), vy_at(t));
  f.range_lost = static_cast<double>(2 * vx * vy / g - x(t));
  f.peak_lost = static_cast<double>(vy * vy / (2 * g) - y(peak));
  return f;
}

// Quadratic drag, followed as its departure from the vacuum parabola: d =
// (x, y, vx, vy) less the vacuum's at the same time, which starts at 0 and
// is what the air does, so that the tolerance is relative to it.
using state = std::array<real, 4>;

struct departure {
  real k, vx, vy;
  void operator()(const state& d, state& dt, real t) const {
    const real ux = vx + d[2], uy = vy - g * t + d[3];
    const real speed = std::hypot(ux, uy);
    dt = {d[2], d[3], -k * speed * ux, -k * speed * uy};
  }
  // The body's height and vertical speed: the vacuum's and the departure.
  real height(const state& d, real t) const { return (vy - g * t / 2) * t + d[1]; }
  real rise(const state& d, real t) const { return vy - g * t + d[3]; }
};

// The controller copies its stepper with the stepper's scratch state not
// yet written, which GCC takes for a use of it; the scratch state is
// written before it is read. (Clang, the WebAssembly build's, has no such
// warning.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
flight quadratic_flight(const drag_constants& air, real vx, real vy, real tolerance) {
  namespace odeint = boost::numeric::odeint;
  flight f;
  if (!(vy > 0)) return f;
  const departure motion{static_cast<real>(air.n) / air.m, vx, vy};
  using stepper_type = odeint::runge_kutta_fehlberg78<state, real>;
  odeint::controlled_runge_kutta<stepper_type> controlled(
      odeint::default_error_checker<real, odeint::array_algebra, odeint::default_operations>(
          tolerance * 1e-6L, tolerance));
  stepper_type one_step;
  const real vacuum_time = 2 * vy / g;
  // The time within the step from (d, t) at which `what` of the state is 0,
  // by the secant method on the length of one step.
  auto zero_within = [&](const state& d, real t, real length, auto what) {
    real a = 0, b = length;
    auto at = [&](real dt) {
      state e = d;
      one_step.do_step(motion, e, t, dt);
      return std::pair<real, state>(what(e, t + dt), e);
    };
    real fa = what(d, t), fb = at(b).first;
    for (int i = 0; i < 100 && fb != fa; ++i) {
      const real next = std::clamp(b - fb * (b - a) / (fb - fa), real{0}, length);
      a = b;
      fa = fb;
      b = next;
      fb = at(b).first;
      if (std::fabs(b - a) <= 1e-18L * length) break;
    }
    return std::pair<real, state>(t + b, at(b).second);
  };
  auto height = [&](const state& d, real t) { return motion.height(d, t); };
  auto rise = [&](const state& d, real t) { return motion.rise(d, t); };
  state d{0, 0, 0, 0};
  // No step longer than a small share of the flight: the speed has a sharp
  // bend at the peak of a steep throw (where its vertical part passes 0 and
  // little else is left), and a step across it would misjudge its error.
  // The integration starts again at the peak, so no step holds it.
  const real longest = vacuum_time / 64;
  real t = 0, dt = vacuum_time * 1e-3L;
  bool peaked = false;
  for (int tries = 0; tries < 10000000 && t < 1e3L * vacuum_time; ++tries) {
    const state before = d;
    const real from = t;
    dt = std::min(dt, longest);
    if (controlled.try_step(motion, d, t, dt) != odeint::success) continue;
    const real length = t - from;
    if (!peaked && rise(d, t) <= 0) {
      const auto [when, at] = zero_within(before, from, length, rise);
      d = at;
      t = when;
      f.peak_time = static_cast<double>(when);
      f.peak_height = static_cast<double>((vy - g * when / 2) * when + at[1]);
      f.peak_x = static_cast<double>(vx * when + at[0]);
      // The vacuum's peak height less the height at the peak: the vacuum's
      // own drop from its peak to `when`, and the departure.
      const real off = when - vy / g;
      f.peak_lost = static_cast<double>(g * off * off / 2 - at[1]);
      peaked = true;
    }
    if (peaked && height(d, t) < 0) {
      const auto [when, at] = zero_within(before, from, length, height);
      f.flight_time = static_cast<double>(when);
      f.range = static_cast<double>(vx * when + at[0]);
      // The vacuum's range less the range: the vacuum's x moves at vx.
      f.range_lost = static_cast<double>(vx * (vacuum_time - when) - at[0]);
      set_landing(f, vx + at[2], vy - g * when + at[3]);
      f.landed = true;
      return f;
    }
  }
  return f;
}
#pragma GCC diagnostic pop

}  // namespace

flight vacuum_flight(double vx, double vy) {
  flight f;
  if (!(vy > 0)) return f;
  f.peak_time = vy / g;
  f.peak_height = vy * vy / (2 * g);
  f.peak_x = vx * vy / g;
  f.flight_time = 2 * vy / g;
  f.range = 2 * vx * vy / g;
  set_landing(f, vx, -vy);
  f.landed = true;
  return f;
}

flight drag_flight(drag_law law, const drag_constants& air, double vx, double vy,
                   flight_error* error) {
  if (law == drag_law::linear) {
    const flight f = linear_flight(air, vx, vy);
    if (error != nullptr) {
      // Extended precision throughout: some units of its last place.
      auto off = [](double v) { return 1e-17 * std::fabs(v); };
      *error = {off(f.peak_time),
                off(f.peak_height),
                off(f.peak_x),
                off(f.flight_time),
                off(f.range),
                off(f.landing_speed),
                off(f.landing_angle),
                1e-17 * f.range + 1e-15 * f.range_lost,
                1e-17 * f.peak_height + 1e-15 * f.peak_lost};
    }
    return f;
  }
  const flight f = quadratic_flight(air, vx, vy, 1e-14L);
  if (error != nullptr) {
    // The integration's own error: twice its difference from one at a
    // tolerance a thousand times looser, whose error is far the larger.
    const flight loose = quadratic_flight(air, vx, vy, 1e-11L);
    auto off = [](double a, double b) { return 2 * std::fabs(a - b) + 1e-17 * std::fabs(a); };
    *error = {off(f.peak_time, loose.peak_time),
              off(f.peak_height, loose.peak_height),
              off(f.peak_x, loose.peak_x),
              off(f.flight_time, loose.flight_time),
              off(f.range, loose.range),
              off(f.landing_speed, loose.landing_speed),
              off(f.landing_angle, loose.landing_angle),
              off(f.range_lost, loose.range_lost),
              off(f.peak_lost, loose.peak_lost)};
  }
  return f;
}

}  // namespace drag::figures
