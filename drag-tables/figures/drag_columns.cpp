#include "figures/drag_columns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

#include "physics/constants.h"

namespace drag::figures {
namespace {

// A value and its derivatives by the fitted launch (α, β, γ) and by n/m,
// carried through each model: the launch's uncertainty moves a sample by
// the first three, and the fourth finds the n/m that meets it.
using jet = forward<4, double>;
enum { by_alpha, by_beta, by_gamma, by_n_m };

// (1 − e^(−u))/u and (e^(−u) − 1 + u)/u², by their series where u is small
// and the closed forms would cancel.
jet f1(const jet& u) {
  if (std::fabs(u.v) < 1e-4L) return jet(1) - u / jet(2) + u * u / jet(6) - u * u * u / jet(24);
  return -expm1(-u) / u;
}
jet f2(const jet& u) {
  if (std::fabs(u.v) < 0.05L) {
    jet term(0.5L), sum(0);
    for (int j = 0; j < 20; ++j) {
      sum = sum + term;
      term = term * -u / jet(static_cast<real>(j + 3));
    }
    return sum;
  }
  return (expm1(-u) + u) / (u * u);
}

// 2^-n: a bound on the relative rounding of one operation in n bits.
constexpr real two_to_minus(int n) { return n == 0 ? 1 : two_to_minus(n - 1) / 2; }
constexpr real double_rounding = two_to_minus(52);  // twice a double's

// One kept sample as the model has it: x and y with their derivatives, and
// how far the table's own doubles may be from the model's exact values
// through their rounding.
struct model_sample {
  jet x, y;
  real x_rounding = 0, y_rounding = 0;
};

// The model of `column` at every kept sample, from the fitted launch with
// `n_m`; false where it cannot be followed (a recurrence the step makes
// unstable, or values out of range).
bool follow(drag_column column, const std::vector<column_sample>& samples,
            const fitted_launch& launch, real n_m, std::vector<model_sample>& out) {
  out.assign(samples.size(), {});
  const jet a = jet::variable(launch.alpha, by_alpha), b = jet::variable(launch.beta, by_beta),
            c = jet::variable(launch.gamma, by_gamma), k = jet::variable(n_m, by_n_m);
  // y = α·k + β·k² with β = −g·h²/2: h² = −2β/g, and the launch velocity
  // γ/h, α/h.
  const jet h2 = jet(-2) * b / jet(g);
  const jet h = sqrt(h2);
  const jet vx = c / h, vy = a / h;

  if (column == drag_column::linear_exact) {
    const real m_n = 1 / n_m;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const jet t = jet(static_cast<real>(samples[i].k)) * h;
      const jet u = k * t;
      const jet first = f1(u);
      model_sample& m = out[i];
      m.x = vx * t * first;
      m.y = vy * t * first - jet(g) * t * t * f2(u);
      // The table's closed form: (m/n)·Vx0·(1 − e^(−n·t/m)) and
      // (m/n)·((m/n)·g + Vy0)·(1 − e^(−n·t/m)) − (m/n)·g·t, the exponent's
      // argument rounded to a double, each factor a double, the rest in
      // extended precision: its two terms cancel.
      const real A = std::fabs(vx.v) * m_n, B = std::fabs(m_n * (m_n * g + vy.v));
      const real drop = -std::expm1(-u.v);
      const real argument = double_rounding * u.v * std::exp(-u.v) + two_to_minus(61);
      m.x_rounding =
          double_rounding * std::fabs(m.x.v) + 4 * double_rounding * A * drop + A * argument;
      m.y_rounding = double_rounding * std::fabs(m.y.v) + 4 * double_rounding * B * drop +
                     two_to_minus(60) * m_n * g * t.v + B * argument;
      if (!std::isfinite(m.x_rounding + m.y_rounding + m.x.v + m.y.v)) return false;
    }
    return true;
  }

  const bool quadratic = column == drag_column::quadratic_verlet;
  // The tables' start: one launch-velocity step behind the launch point.
  jet X(0), Y(0), X_1 = -c, Y_1 = -a, Vx = vx, Vy = vy;
  jet V = sqrt(vx * vx + vy * vy);
  const jet per_two_h = jet(1) / (jet(2) * h);
  // The rounding of each new position, carried as the recurrence carries
  // it: an error made at step i is still there at step j, with the velocity
  // error it makes, as (j − i) times itself. Drag only damps a velocity
  // error. The earlier position starts rounded to a double.
  real x_once = double_rounding * std::fabs(c.v), y_once = double_rounding * std::fabs(a.v);
  real x_rounding = 0, y_rounding = 0;
  std::size_t next = 0;
  while (next < samples.size() && samples[next].k <= 0) ++next;
  const std::int64_t last = samples.empty() ? 0 : samples.back().k;
  for (std::int64_t j = 1; j <= last; ++j) {
    const jet drag_x = quadratic ? k * V * Vx : k * Vx;
    const jet drag_y = quadratic ? k * V * Vy : k * Vy;
    const jet Xn = jet(2) * X - X_1 - drag_x * h2;
    const jet Yn = jet(2) * Y - Y_1 - (drag_y + jet(g)) * h2;
    x_once += double_rounding * (std::fabs(Xn.v) + std::fabs(X.v) + std::fabs(X_1.v)) +
              4 * double_rounding * std::fabs(drag_x.v * h2.v);
    y_once += double_rounding * (std::fabs(Yn.v) + std::fabs(Y.v) + std::fabs(Y_1.v)) +
              4 * double_rounding * std::fabs((drag_y.v + g) * h2.v);
    x_rounding += x_once;
    y_rounding += y_once;
    Vx = (Xn - X_1) * per_two_h;
    Vy = (Yn - Y_1) * per_two_h;
    if (quadratic) V = sqrt(Vx * Vx + Vy * Vy);
    X_1 = X;
    Y_1 = Y;
    X = Xn;
    Y = Yn;
    // A drag that changes the velocity by much of itself in one step makes
    // the recurrence unstable: its rounding then grows without bound.
    const real damping = k.v * (quadratic ? V.v : 1) * h.v;
    if (!(damping < 0.5L) || !std::isfinite(X.v + Y.v)) return false;
    for (; next < samples.size() && samples[next].k == j; ++next)
      out[next] = {X, Y, x_rounding, y_rounding};
  }
  return true;
}

// How far a printed sample may be from the model's value at the fitted
// launch: half a unit of its sixth digit, the launch's uncertainty through
// the model's derivatives by it, and the table's rounding.
real allowance(const printed& p, const jet& model, real rounding, const fitted_launch& launch) {
  return p.unit / 2 + std::fabs(model.d[by_alpha]) * launch.alpha_bound +
         std::fabs(model.d[by_beta]) * launch.beta_bound +
         std::fabs(model.d[by_gamma]) * launch.gamma_bound + rounding * 1.01L;
}

// The n/m each sample allows, from the model at `n_m` and its derivative
// by it: the intersection of all of them (lowest, highest), empty when
// they have none in common.
struct allowed {
  real low = -std::numeric_limits<real>::infinity();
  real high = std::numeric_limits<real>::infinity();
  bool empty() const { return !(low <= high); }
};

allowed allowed_drags(const std::vector<column_sample>& samples,
                      const std::vector<model_sample>& models, const fitted_launch& launch,
                      real n_m) {
  allowed range;
  auto take = [&](const printed& p, const jet& model, real rounding) {
    const real off = p.value - model.v;
    const real room = allowance(p, model, rounding, launch);
    const real slope = model.d[by_n_m];
    if (slope == 0) {
      if (std::fabs(off) > room) range.low = std::numeric_limits<real>::infinity();
      return;
    }
    real a = n_m + (off - room) / slope, b = n_m + (off + room) / slope;
    if (a > b) std::swap(a, b);
    range.low = std::max(range.low, a);
    range.high = std::min(range.high, b);
  };
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].k <= 0) continue;
    take(samples[i].x, models[i].x, models[i].x_rounding);
    take(samples[i].y, models[i].y, models[i].y_rounding);
  }
  return range;
}

}  // namespace

void column_samples::consider(std::int64_t k, const printed& x, const printed& y) {
  last_ = {k, x, y};
  if (k != next_) return;
  kept_.push_back(last_);
  if (k < 16) {
    ++next_;
    return;
  }
  // Four to a doubling: 2^(q/4), each past the one before.
  while (next_ <= k && quarter_ < 4 * 62)
    next_ = static_cast<std::int64_t>(std::llround(std::exp2(++quarter_ / 4.0)));
}

std::vector<column_sample> column_samples::kept() const {
  std::vector<column_sample> all = kept_;
  if (last_.k >= 0 && (all.empty() || all.back().k != last_.k)) all.push_back(last_);
  return all;
}

drag_verdict check_drag(drag_column column, const std::vector<column_sample>& samples,
                        const fitted_launch& launch, real n_m) {
  drag_verdict verdict;
  std::vector<model_sample> models;
  if (samples.empty() || !follow(column, samples, launch, n_m, models)) return verdict;
  verdict.checked = true;
  bool beyond = false;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i].k <= 0) continue;
    const column_sample& s = samples[i];
    const model_sample& m = models[i];
    beyond = beyond || std::fabs(s.x.value - m.x.v) > allowance(s.x, m.x, m.x_rounding, launch) ||
             std::fabs(s.y.value - m.y.v) > allowance(s.y, m.y, m.y_rounding, launch);
  }
  if (!beyond) return verdict;
  verdict.contradicted = true;

  // The drag the samples show: Newton's method on n/m, each time on the
  // sample that fixes it most narrowly, from the n/m given; n/m is not
  // below 0.
  real guess = n_m;
  bool settled = false;
  for (int iteration = 0; iteration < 60 && !settled; ++iteration) {
    if (!follow(column, samples, launch, guess, models)) return verdict;
    real width = std::numeric_limits<real>::infinity(), move = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (samples[i].k <= 0) continue;
      const column_sample& s = samples[i];
      const model_sample& m = models[i];
      for (const auto& [p, model, rounding] :
           {std::tuple<const printed&, const jet&, real>{s.x, m.x, m.x_rounding},
            std::tuple<const printed&, const jet&, real>{s.y, m.y, m.y_rounding}}) {
        const real slope = model.d[by_n_m];
        if (slope == 0) continue;
        const real w = allowance(p, model, rounding, launch) / std::fabs(slope);
        if (w < width) {
          width = w;
          move = (p.value - model.v) / slope;
        }
      }
    }
    if (!std::isfinite(width)) return verdict;
    const real next = guess + move;
    if (next < 0) {
      // The samples point below no drag at all: by more than they fix it,
      // no drag meets them. The closed form has no value at no drag, only
      // ever closer to it.
      if (guess == 0) {
        if (next < -width) return verdict;
        settled = true;
      }
      guess = column == drag_column::linear_exact ? guess / 16 : 0;
      continue;
    }
    settled = std::fabs(move) <= 1e-3L * width;
    guess = next;
  }
  if (!settled || !follow(column, samples, launch, guess, models)) return verdict;
  const allowed range = allowed_drags(samples, models, launch, guess);
  if (range.empty() || !std::isfinite(range.high - range.low)) return verdict;
  const real low = std::max<real>(range.low, 0);
  if (!(low <= range.high)) return verdict;
  verdict.shown = true;
  verdict.n_m = (low + range.high) / 2;
  verdict.n_m_uncertainty = (range.high - low) / 2;
  return verdict;
}

}  // namespace drag::figures
