// Independent references for the figures of a table's flights, computed
// without any of the companion's code:
// - the table's own trajectories, each recurrence re-evaluated in quadruple
//   precision (no rounding to double, no six-digit printing), and their
//   peaks and landings where a high-order interpolating polynomial through
//   those samples has them, its order raised until it settles;
// - the true motions: the closed form for linear drag in quadruple
//   precision, and for quadratic drag a classical fixed-step Runge–Kutta
//   integration in extended precision, Richardson-extrapolated from two
//   step sizes.
#pragma once

#include <quadmath.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "physics/constants.h"
#include "physics/motion.h"

namespace reference {

using quad = __float128;

struct figures {
  quad peak_time = 0, peak_height = 0, peak_x = 0;
  quad flight_time = 0, range = 0, landing_speed = 0, landing_angle = 0;
};

// 180/π, from the quadruple-precision arc tangent.
const quad degrees_per_radian = 45 / atanq(1);

// A launch as the tables take it: the launch velocity from the programs'
// launch values (π = 3.14159, the correctly rounded cosine and sine).
struct launch {
  quad vx, vy, step;
  quad n_m;
};

inline launch launch_of(double Vo, double Agrad, double step, const drag::drag_constants& air) {
  const drag::launch_state s(drag::launch_values(step, Agrad, Vo));
  return {static_cast<quad>(s.cos_Brad) * static_cast<quad>(s.Vo),
          static_cast<quad>(s.sin_Brad) * static_cast<quad>(s.Vo), static_cast<quad>(step),
          static_cast<quad>(air.n) / static_cast<quad>(air.m)};
}

struct point {
  quad x, y;
};

enum class model { vacuum, linear_exact, quadratic_verlet, linear_verlet };

// Samples 0..count-1 of a model at times k·step.
inline std::vector<point> samples(const launch& l, model m, std::size_t count) {
  std::vector<point> out;
  const quad h = l.step;
  const quad g = drag::g;
  if (m == model::vacuum || m == model::linear_exact) {
    for (std::size_t k = 0; k < count; ++k) {
      const quad t = static_cast<quad>(k) * h;
      if (m == model::vacuum) {
        out.push_back({l.vx * t, l.vy * t - g * t * t / 2});
      } else {
        const quad mn = 1 / l.n_m;
        const quad drop = -expm1q(-l.n_m * t);
        out.push_back({mn * l.vx * drop, mn * (mn * g + l.vy) * drop - mn * g * t});
      }
    }
    return out;
  }
  const bool quadratic = m == model::quadratic_verlet;
  quad X = 0, Y = 0, X_1 = -l.vx * h, Y_1 = -l.vy * h, Vx = l.vx, Vy = l.vy;
  quad V = sqrtq(l.vx * l.vx + l.vy * l.vy);
  out.push_back({0, 0});
  for (std::size_t k = 1; k < count; ++k) {
    const quad drag_x = quadratic ? l.n_m * V * Vx : l.n_m * Vx;
    const quad drag_y = quadratic ? l.n_m * V * Vy : l.n_m * Vy;
    const quad Xn = 2 * X - X_1 - drag_x * h * h;
    const quad Yn = 2 * Y - Y_1 - (drag_y + g) * h * h;
    Vx = (Xn - X_1) / (2 * h);
    Vy = (Yn - Y_1) / (2 * h);
    V = sqrtq(Vx * Vx + Vy * Vy);
    X_1 = X;
    Y_1 = Y;
    X = Xn;
    Y = Yn;
    out.push_back({X, Y});
  }
  return out;
}

// The polynomial through n consecutive samples from `first`, its value and
// first derivative at t (in samples), by Neville's scheme.
inline void interpolate(const std::vector<quad>& v, std::size_t first, std::size_t n, quad t,
                        quad& value, quad& slope) {
  std::vector<quad> p(n), d(n, 0);
  for (std::size_t i = 0; i < n; ++i) p[i] = v[first + i];
  for (std::size_t level = 1; level < n; ++level)
    for (std::size_t i = 0; i + level < n; ++i) {
      const quad ti = static_cast<quad>(first + i), tj = static_cast<quad>(first + i + level);
      d[i] = ((t - tj) * d[i] - (t - ti) * d[i + 1] + p[i] - p[i + 1]) / (ti - tj);
      p[i] = ((t - tj) * p[i] - (t - ti) * p[i + 1]) / (ti - tj);
    }
  value = p[0];
  slope = d[0];
}

// The table's trajectory's figures (in samples and per sample) from its
// samples: the landing where the interpolant through the samples around
// the first one below 0 crosses 0, the peak where the one through the
// samples around the highest has its maximum. Orders 6 to 12, the last
// kept once it changes the landing's time by less than 1e-20 relative.
struct sampled_figures {
  quad peak_t = 0, peak_y = 0, peak_x = 0;
  quad land_t = 0, land_x = 0, vx = 0, vy = 0;
  bool peaked = false, landed = false;
};

inline sampled_figures read_samples(const std::vector<point>& s) {
  sampled_figures f;
  std::vector<quad> xs, ys;
  for (const point& p : s) {
    xs.push_back(p.x);
    ys.push_back(p.y);
  }
  std::size_t top = 0, cross = 0;
  for (std::size_t k = 1; k < s.size(); ++k) {
    if (ys[k] > ys[top]) top = k;
    if (ys[k] < 0 && ys[k - 1] >= 0) {
      cross = k;
      break;
    }
  }
  auto window = [&](std::size_t centre, std::size_t n) {
    std::size_t first = centre >= n / 2 ? centre - n / 2 : 0;
    if (first + n > s.size()) first = s.size() - n;
    return first;
  };
  for (std::size_t n = 6; n <= 12 && n <= s.size(); n += 2) {
    if (top > 0 && top + 1 < s.size()) {
      // The derivative's root near the top sample, by Newton's method on
      // a numerical second derivative.
      const std::size_t first = window(top, n);
      quad t = static_cast<quad>(top);
      for (int i = 0; i < 100; ++i) {
        quad v, d, v2, d2;
        const quad e = static_cast<quad>(1e-8L);
        interpolate(ys, first, n, t, v, d);
        interpolate(ys, first, n, t + e, v2, d2);
        const quad step = d / ((d2 - d) / e);
        t -= step;
        if (fabsq(step) < static_cast<quad>(1e-28L)) break;
      }
      quad v, d, x, dx;
      interpolate(ys, first, n, t, v, d);
      interpolate(xs, first, n, t, x, dx);
      f.peak_t = t;
      f.peak_y = v;
      f.peak_x = x;
      f.peaked = true;
    }
    if (cross > 0) {
      const std::size_t first = window(cross, n);
      quad low = static_cast<quad>(cross - 1), high = static_cast<quad>(cross);
      for (int i = 0; i < 200; ++i) {
        const quad mid = (low + high) / 2;
        quad v, d;
        interpolate(ys, first, n, mid, v, d);
        (v >= 0 ? low : high) = mid;
      }
      quad v, vy, x, vx;
      interpolate(ys, first, n, low, v, vy);
      interpolate(xs, first, n, low, x, vx);
      f.land_t = low;
      f.land_x = x;
      f.vx = vx;
      f.vy = vy;
      f.landed = true;
    }
  }
  return f;
}

// The table trajectory's figures in seconds and m/s.
inline figures table_figures(const launch& l, model m, std::size_t count) {
  const sampled_figures s = read_samples(samples(l, m, count));
  figures f;
  f.peak_time = s.peak_t * l.step;
  f.peak_height = s.peak_y;
  f.peak_x = s.peak_x;
  f.flight_time = s.land_t * l.step;
  f.range = s.land_x;
  f.landing_speed = sqrtq(s.vx * s.vx + s.vy * s.vy) / l.step;
  f.landing_angle = atan2q(-s.vy, s.vx) * degrees_per_radian;
  return f;
}

inline figures vacuum_figures(const launch& l) {
  const quad g = drag::g;
  figures f;
  f.peak_time = l.vy / g;
  f.peak_height = l.vy * l.vy / (2 * g);
  f.peak_x = l.vx * l.vy / g;
  f.flight_time = 2 * l.vy / g;
  f.range = 2 * l.vx * l.vy / g;
  f.landing_speed = sqrtq(l.vx * l.vx + l.vy * l.vy);
  f.landing_angle = atan2q(l.vy, l.vx) * degrees_per_radian;
  return f;
}

// Linear drag's closed form, with k = n/m: the peak where vy = 0, the
// landing by Newton's method.
inline figures linear_true(const launch& l) {
  const quad g = drag::g, k = l.n_m, mn = 1 / k;
  auto x = [&](quad t) { return mn * l.vx * -expm1q(-k * t); };
  auto y = [&](quad t) { return mn * (mn * g + l.vy) * -expm1q(-k * t) - mn * g * t; };
  auto vy = [&](quad t) { return (l.vy + mn * g) * expq(-k * t) - mn * g; };
  figures f;
  f.peak_time = log1pq(k * l.vy / g) / k;
  f.peak_height = y(f.peak_time);
  f.peak_x = x(f.peak_time);
  quad t = 2 * l.vy / g;
  for (int i = 0; i < 100; ++i) t -= y(t) / vy(t);
  f.flight_time = t;
  f.range = x(t);
  const quad vxl = l.vx * expq(-k * t), vyl = vy(t);
  f.landing_speed = sqrtq(vxl * vxl + vyl * vyl);
  f.landing_angle = atan2q(-vyl, vxl) * degrees_per_radian;
  return f;
}

// Quadratic drag by the classical Runge–Kutta method at a fixed step in
// extended precision; the peak and the landing by a last step of the size
// that puts vy or y at 0, found by the secant method.
inline figures quadratic_rk4(const launch& l, long steps) {
  using real = long double;
  const real k = static_cast<real>(l.n_m), g = drag::g;
  using state = std::array<real, 4>;
  auto derivative = [&](const state& s) {
    const real v = std::sqrt(s[2] * s[2] + s[3] * s[3]);
    return state{s[2], s[3], -k * v * s[2], -g - k * v * s[3]};
  };
  auto advance = [&](const state& s, real h) {
    auto plus = [](const state& a, const state& b, real f) {
      return state{a[0] + f * b[0], a[1] + f * b[1], a[2] + f * b[2], a[3] + f * b[3]};
    };
    const state k1 = derivative(s), k2 = derivative(plus(s, k1, h / 2)),
                k3 = derivative(plus(s, k2, h / 2)), k4 = derivative(plus(s, k3, h));
    state out;
    for (int i = 0; i < 4; ++i) out[i] = s[i] + h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    return out;
  };
  const real vacuum_time = 2 * static_cast<real>(l.vy) / g;
  const real h = vacuum_time / static_cast<real>(steps);
  // Where component c of the state reaches 0 within the step from s.
  auto zero_in = [&](const state& s, int c, real& dt) {
    real a = 0, b = h;
    real fa = s[c], fb = advance(s, b)[c];
    for (int i = 0; i < 100 && fb != fa; ++i) {
      const real next = b - fb * (b - a) / (fb - fa);
      a = b;
      fa = fb;
      b = next;
      fb = advance(s, b)[c];
      if (std::fabs(b - a) < 1e-19L * h) break;
    }
    dt = b;
    return advance(s, b);
  };
  figures f;
  state s{0, 0, static_cast<real>(l.vx), static_cast<real>(l.vy)};
  bool peaked = false;
  for (long i = 0; i < 100 * steps; ++i) {
    const state next = advance(s, h);
    const real t = static_cast<real>(i) * h;
    if (!peaked && next[3] <= 0) {
      real dt;
      const state p = zero_in(s, 3, dt);
      f.peak_time = t + dt;
      f.peak_height = p[1];
      f.peak_x = p[0];
      peaked = true;
    }
    if (peaked && next[1] < 0) {
      real dt;
      const state p = zero_in(s, 1, dt);
      f.flight_time = t + dt;
      f.range = p[0];
      f.landing_speed = std::sqrt(p[2] * p[2] + p[3] * p[3]);
      f.landing_angle = static_cast<quad>(std::atan2(-p[3], p[2])) * degrees_per_radian;
      return f;
    }
    s = next;
  }
  return f;
}

// Richardson's extrapolation of two runs, the error falling as h⁴.
inline figures quadratic_true(const launch& l) {
  const figures a = quadratic_rk4(l, 1 << 17), b = quadratic_rk4(l, 1 << 18);
  auto r = [](quad x, quad y) { return (16 * y - x) / 15; };
  return {r(a.peak_time, b.peak_time),
          r(a.peak_height, b.peak_height),
          r(a.peak_x, b.peak_x),
          r(a.flight_time, b.flight_time),
          r(a.range, b.range),
          r(a.landing_speed, b.landing_speed),
          r(a.landing_angle, b.landing_angle)};
}

}  // namespace reference
