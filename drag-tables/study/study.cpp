#include "study.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "linear_drag.h"
#include "table/as_printed.h"
#include "table/general_format.h"

namespace drag::study {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

point position(const quadratic_drag_verlet& v) { return {v.Xv, v.Yv}; }
point position(const linear_drag_verlet& v) { return {v.Xv2, v.Yv2}; }

// X0 − v0·h + a0·h²/2, with the acceleration at launch as the model's first
// step takes it: the launch velocity and, for quadratic drag, the launch
// speed Vo. The tables' start leaves out the last term, and the integration
// then runs g·h·t/2 below the true height.
point second_order_earlier(drag_law law, const drag_constants& air, const launch_state& s) {
  const double Vx = to_double(s.cos_Brad * s.Vo);
  const double Vy = to_double(s.sin_Brad * s.Vo);
  const extended drag =
      law == drag_law::quadratic ? extended{air.n} / air.m * s.Vo : extended{air.n} / air.m;
  const extended ax = -drag * Vx;
  const extended ay = -(drag * Vy + g);
  return {to_double(Xo - s.cos_Brad * s.Vo * s.step + ax * s.step * s.step / 2),
          to_double(Yo - s.sin_Brad * s.Vo * s.step + ay * s.step * s.step / 2)};
}

template <class Model>
Model started(const launch& l, const launch_state& s) {
  return l.from == start::table ? Model(s, l.air)
                                : Model(s, second_order_earlier(l.law, l.air, s), l.air);
}

// Where a trajectory, sampled every step, comes back down to the launch
// height: between the first point below it and the point before, on the
// parabola through those two and the one before them (the trajectory's own
// curvature, so that the range is not off by the chord's sag, some
// g·h²/8 of height), or on their chord where the flight holds one point.
class landing {
 public:
  void take(point p) {
    if (landed_) return;
    before_last_ = last_;
    last_ = newest_;
    newest_ = p;
    ++taken_;
    landed_ = p.y < Yo;
  }
  bool landed() const { return landed_; }

  double range() const { return crossing(before_last_, last_, newest_); }
  double range_as_printed() const {
    auto printed = [](point p) { return point{as_printed(p.x), as_printed(p.y)}; };
    return crossing(printed(before_last_), printed(last_), printed(newest_));
  }

 private:
  double crossing(point a, point b, point c) const {
    if (!landed_) return not_a_number;
    // With u = 0 at b and 1 at c: y(u) = b.y + B·u + A·u², and y(0) ≥ Yo > y(1).
    // B < 0, as a.y ≥ Yo > c.y, so the root in [0, 1] is taken in the form
    // that does not cancel.
    const double A = taken_ >= 3 ? (a.y - 2 * b.y + c.y) / 2 : 0;
    const double B = taken_ >= 3 ? (c.y - a.y) / 2 : c.y - b.y;
    const double C = b.y - Yo;
    const double root = std::sqrt(std::fmax(B * B - 4 * A * C, 0));
    const double u = 2 * C / (root - B);
    if (taken_ < 3) return b.x + u * (c.x - b.x);
    return b.x + u * (c.x - a.x) / 2 + u * u * (a.x - 2 * b.x + c.x) / 2;
  }

  // The launch point is the first sample.
  point before_last_{Xo, Yo};
  point last_{Xo, Yo};
  point newest_{Xo, Yo};
  step_count taken_ = 1;
  bool landed_ = false;
};

// The deviation of the largest size, with its sign; a not-a-number stays.
class largest {
 public:
  void take(double d) {
    if (!std::isnan(value_) && !(std::fabs(d) <= std::fabs(value_))) value_ = d;
  }
  double value() const { return value_; }

 private:
  double value_ = 0;
};

// Linear drag's reference: the closed form at each step's time.
struct exact_reference {
  linear_drag_exact exact;
  landing landed;

  point at(step_count k) {
    const point p = exact.at(k);
    landed.take(p);
    return p;
  }
};

// Quadratic drag's reference: the same start and integration at half the
// step, two of its steps to one, landing on its own samples.
struct half_step_reference {
  quadratic_drag_verlet fine;
  landing landed;

  point at(step_count) {
    fine.advance();
    landed.take(position(fine));
    fine.advance();
    const point p = position(fine);
    landed.take(p);
    return p;
  }
};

constexpr std::uint64_t progress_interval = 1 << 16;

template <class Model, class Reference>
step_errors compare(Model run, Reference reference, double step, double most,
                    const progress_hook& progress) {
  step_errors e;
  e.step = step;
  landing run_landed;
  largest height, height_six;
  bool reference_in_flight = true;
  step_count k = 0;
  while (!(run_landed.landed() && reference.landed.landed()) && static_cast<double>(k) < most) {
    ++k;
    run.advance();
    const point p = position(run);
    const point r = reference.at(k);
    run_landed.take(p);
    if (run_landed.landed() && e.steps == 0) e.steps = k;
    if (reference_in_flight) {
      if (r.y < Yo) {
        reference_in_flight = false;
      } else {
        height.take(p.y - r.y);
        height_six.take(as_printed(p.y) - as_printed(r.y));
        e.peak = std::fmax(e.peak, r.y);
      }
    }
    if (progress && (static_cast<std::uint64_t>(k) & (progress_interval - 1)) == 0)
      progress(progress_interval);
  }
  if (progress) progress(static_cast<std::uint64_t>(k) & (progress_interval - 1));
  if (e.steps == 0) e.steps = k;
  e.height = height.value();
  e.height_six = height_six.value();
  e.reference_range = reference.landed.range();
  e.range = run_landed.range() - e.reference_range;
  e.range_six = run_landed.range_as_printed() - reference.landed.range_as_printed();
  return e;
}

}  // namespace

double vacuum_flight_time(const launch& l) { return launch_values(1, l.Agrad, l.Vo).flight_time(); }

double flight_steps(const launch& l, double step) { return vacuum_flight_time(l) / step; }

step_errors study_step(const launch& l, double step, const progress_hook& progress) {
  const launch_state s(launch_values(step, l.Agrad, l.Vo));
  const double most = 2 * std::ceil(flight_steps(l, step)) + 16;
  if (l.law == drag_law::linear)
    return compare(started<linear_drag_verlet>(l, s),
                   exact_reference{linear_drag_exact(s, l.air), {}}, step, most, progress);
  const launch_state half(launch_values(step / 2, l.Agrad, l.Vo));
  return compare(started<quadratic_drag_verlet>(l, s),
                 half_step_reference{started<quadratic_drag_verlet>(l, half), {}}, step, most,
                 progress);
}

order_fit fit_order(const std::vector<double>& steps, const std::vector<double>& errors) {
  // The whole power that pair i, i+1 follows, or 0.
  auto power_of_pair = [&](std::size_t i) {
    const double e0 = std::fabs(errors[i]);
    const double e1 = std::fabs(errors[i + 1]);
    const double step_ratio = steps[i] / steps[i + 1];
    if (!(e0 > 0 && e1 > 0 && std::isfinite(e0) && std::isfinite(e1) && step_ratio > 1)) return 0;
    const double ratio = e0 / e1;
    const double q = std::round(std::log(ratio) / std::log(step_ratio));
    if (q < 1 || std::fabs(ratio / std::pow(step_ratio, q) - 1) > 0.1) return 0;
    return static_cast<int>(q);
  };
  order_fit fit;
  const std::size_t count = std::min(steps.size(), errors.size());
  std::size_t best_pairs = 0;
  for (std::size_t i = 0; i + 1 < count;) {
    const int q = power_of_pair(i);
    std::size_t end = i;
    while (q != 0 && end + 1 < count && power_of_pair(end) == q) ++end;
    if (end - i > best_pairs) {
      best_pairs = end - i;
      fit.found = true;
      fit.whole_order = q;
      fit.first = i;
      fit.last = end;
    }
    i = end > i ? end : i + 1;
  }
  if (!fit.found) return fit;
  // Least squares of log |error| = log C + order·log step over the run.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double points = static_cast<double>(fit.last - fit.first + 1);
  for (std::size_t i = fit.first; i <= fit.last; ++i) {
    const double x = std::log(steps[i]);
    const double y = std::log(std::fabs(errors[i]));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  fit.order = (points * sxy - sx * sy) / (points * sxx - sx * sx);
  fit.coefficient = std::exp((sy - fit.order * sx) / points);
  return fit;
}

}  // namespace drag::study
