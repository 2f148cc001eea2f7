#include "figures/flight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "figures/drag_columns.h"
#include "figures/fit.h"
#include "figures/true_motion.h"

namespace drag::figures {
namespace {

constexpr real not_known = std::numeric_limits<real>::quiet_NaN();
constexpr real infinite = std::numeric_limits<real>::infinity();
constexpr real degrees_per_radian = 57.295779513082320876798154814105170332L;

// A column pair of the table and the trajectory it holds. The first four
// columns of drag-compare repeat the launch point in rows 0 and 1 and are
// one step behind from row 1 on: their sample k is row k + 1.
struct column_pair {
  trajectory_kind kind;
  std::size_t x_column;
  int behind;
};

std::vector<column_pair> pairs_of(table_kind kind) {
  if (kind == table_kind::verlet)
    return {{trajectory_kind::vacuum, 0, 0}, {trajectory_kind::quadratic_verlet, 2, 0}};
  return {{trajectory_kind::vacuum, 0, 1},
          {trajectory_kind::linear_exact, 2, 1},
          {trajectory_kind::quadratic_verlet, 4, 0},
          {trajectory_kind::linear_verlet, 6, 0}};
}

// Each sample of each trajectory in the rows still to be read, as
// visit(trajectory, sample, x, y); the rows read.
template <class Visit>
std::uint64_t for_each_sample(table_text& table, const std::vector<column_pair>& pairs,
                              Visit visit) {
  std::array<printed, 8> row;
  std::uint64_t r = 0;
  for (; table.next(row); ++r)
    for (std::size_t t = 0; t < pairs.size(); ++t) {
      const column_pair& p = pairs[t];
      if (r >= static_cast<std::uint64_t>(p.behind))
        visit(t, static_cast<std::int64_t>(r) - p.behind, row[p.x_column], row[p.x_column + 1]);
    }
  return r;
}

// What the first pass learns of a trajectory: its length, its highest
// samples and where it first comes down below the launch height.
struct outline {
  std::int64_t count = 0;
  double top = -infinite;
  std::int64_t top_first = -1, top_last = -1;
  std::int64_t before_crossing = -1;  // the last sample at or above 0 before the first below
  double last_y = 0;
};

// The weight of a printed number in a fit: the inverse square of its unit,
// but no more than that of a unit of 1e-4 of the largest unit before it,
// so that the few values near 0 at the ends of a column (six digits of a
// tiny number, or an exact 0) cannot leave the normal equations to the
// cancellation of their own digits. Any weights give a fit whose bounds
// hold; these are the same on both passes, as the column is read in the
// same order.
struct weighting {
  double largest = 0;
  real operator()(double unit) {
    largest = std::max(largest, unit);
    const real u = std::max<real>(unit, 1e-4L * largest);
    return u > 0 ? 1 / (u * u) : 1;
  }
};

// The vacuum column's fit: x = γ·k, y = α·k + β·k², and the linear
// functionals of (α, β, γ) whose printing bounds the second pass sums.
struct vacuum_fit {
  real sxx = 0, sxk = 0;                        // Σ w k², Σ w k x
  real s2 = 0, s3 = 0, s4 = 0, t1 = 0, t2 = 0;  // Σ w k², k³, k⁴, k y, k² y
  std::int64_t samples = 0;
  real alpha = 0, beta = 0, gamma = 0;
  real inverse[2][2] = {};
  weighting x_weight, y_weight;

  void take(std::int64_t k, const printed& x, const printed& y) {
    ++samples;
    const real wx = x_weight(x.unit), wy = y_weight(y.unit);
    if (k == 0) return;
    const real kk = static_cast<real>(k);
    sxx += wx * kk * kk;
    sxk += wx * kk * x.value;
    s2 += wy * kk * kk;
    s3 += wy * kk * kk * kk;
    s4 += wy * kk * kk * kk * kk;
    t1 += wy * kk * y.value;
    t2 += wy * kk * kk * y.value;
  }

  bool solve() {
    const real det = s2 * s4 - s3 * s3;
    if (samples < 3 || !(sxx > 0) || !(std::fabs(det) > 1e-24L * s2 * s4)) return false;
    inverse[0][0] = s4 / det;
    inverse[0][1] = inverse[1][0] = -s3 / det;
    inverse[1][1] = s2 / det;
    alpha = inverse[0][0] * t1 + inverse[0][1] * t2;
    beta = inverse[1][0] * t1 + inverse[1][1] * t2;
    gamma = sxk / sxx;
    return true;
  }

  // (α, β, γ) as duals 0, 1 and 2.
  dual a() const { return dual::variable(alpha, 0); }
  dual b() const { return dual::variable(beta, 1); }
  dual c() const { return dual::variable(gamma, 2); }
};

// Sums, over the vacuum samples, the printing bound of each functional.
struct vacuum_bounds {
  std::vector<dual> functionals;
  std::vector<real> sums;
  real worst_y_excess = 0, worst_x_excess = 0;
  std::int64_t last_k = 0;
  weighting x_weight, y_weight;

  std::size_t add(const dual& f) {
    functionals.push_back(f);
    sums.push_back(0);
    return functionals.size() - 1;
  }

  void take(const vacuum_fit& fit, std::int64_t k, const printed& x, const printed& y) {
    const real wx = x_weight(x.unit), wy = y_weight(y.unit);
    if (k == 0) return;
    last_k = std::max(last_k, k);
    const real kk = static_cast<real>(k);
    // The table computes each value from its terms in extended precision:
    // a few units of their 64th bit.
    const real y_model = 1e-15L * (std::fabs(fit.alpha * kk) + std::fabs(fit.beta * kk * kk));
    const real x_model = 1e-15L * std::fabs(fit.gamma * kk);
    const real y_half = y.unit / 2 + y_model, x_half = x.unit / 2 + x_model;
    for (std::size_t i = 0; i < functionals.size(); ++i) {
      const dual& f = functionals[i];
      const real a1 = fit.inverse[0][0] * f.d[0] + fit.inverse[0][1] * f.d[1];
      const real a2 = fit.inverse[1][0] * f.d[0] + fit.inverse[1][1] * f.d[1];
      sums[i] += std::fabs(wy * (a1 * kk + a2 * kk * kk)) * y_half +
                 std::fabs(f.d[2] * wx * kk / fit.sxx) * x_half;
    }
    worst_y_excess =
        std::max(worst_y_excess, std::fabs(y.value - fit.alpha * kk - fit.beta * kk * kk) - y_half);
    worst_x_excess = std::max(worst_x_excess, std::fabs(x.value - fit.gamma * kk) - x_half);
  }
};

// The samples near one event of a trajectory, kept in the second pass:
// every 2^j-th sample from `ref`, up to `per_side` of them each way, for
// every j, so that fits can span a few samples or much of the flight.
constexpr std::int64_t per_side = 16;

struct event_samples {
  std::int64_t ref = -1;
  std::vector<sample> kept;

  void consider(std::int64_t k, const printed& x, const printed& y) {
    if (ref < 0) return;
    const std::int64_t d = k > ref ? k - ref : ref - k;
    if (d != 0) {
      int needed = 0;
      while ((per_side << needed) < d) ++needed;
      if (__builtin_ctzll(static_cast<unsigned long long>(d)) < needed) return;
    }
    kept.push_back({static_cast<double>(k), x.value, y.value, x.unit, y.unit});
  }
};

// The best of many readings of one figure: the smallest uncertainty.
struct best {
  real value = not_known;
  real uncertainty = infinite;
  bool too_coarse = false;  // readings that contradict one another
  void offer(real v, real u) {
    if (u < uncertainty && std::isfinite(v) && std::isfinite(u)) {
      value = v;
      uncertainty = u;
    }
  }
  measured as_measured() const {
    if (!std::isfinite(uncertainty)) {
      measured none;
      none.too_coarse = too_coarse;
      return none;
    }
    return {static_cast<double>(value), static_cast<double>(uncertainty)};
  }
};

// One reading of a figure and its uncertainty.
struct reading_bound {
  real value, uncertainty;
};

// The reading with the smallest uncertainty that every other reading
// allows: its range meets the range of each of them. Where the rows are
// coarse against the curve's change (a drag that takes much of the speed
// in a step), fits of a few rows and fits over much of the flight can each
// agree with their own neighbours and not with one another; a reading
// whose range misses another's has an uncertainty that does not bound its
// own error, or the other has, and either could be the one. Where no
// reading is allowed by all the others, the table cannot give the figure:
// it is refused (too_coarse) rather than printed.
best consistent(std::vector<reading_bound> readings) {
  best out;
  readings.erase(std::remove_if(readings.begin(), readings.end(),
                                [](const reading_bound& r) {
                                  return !std::isfinite(r.value) || !std::isfinite(r.uncertainty);
                                }),
                 readings.end());
  if (readings.empty()) return out;
  std::sort(readings.begin(), readings.end(), [](const reading_bound& a, const reading_bound& b) {
    return a.uncertainty < b.uncertainty;
  });
  for (const reading_bound& r : readings) {
    const bool allowed = std::all_of(readings.begin(), readings.end(), [&](const reading_bound& o) {
      return std::fabs(r.value - o.value) <= r.uncertainty + o.uncertainty;
    });
    if (allowed) {
      out.offer(r.value, r.uncertainty);
      return out;
    }
  }
  out.too_coarse = true;
  return out;
}

enum landing_part { l_time, l_x, l_speed, l_angle, landing_parts };
enum peak_part { p_time, p_y, p_x, peak_parts };

// Newton's method on f from 0, slope_of its derivative: the root, or false when
// it runs away or the derivative is not below 0 (a crossing going down; for
// the derivative of the height, a maximum).
template <class F, class D>
bool newton(F f, D slope_of, real& s) {
  s = 0;
  for (int i = 0; i < 60; ++i) {
    const real slope = slope_of(s);
    if (!(slope < 0)) return false;
    const real step = f(s) / slope;
    s -= step;
    if (!(std::fabs(s) < 1e6L)) return false;
    if (std::fabs(step) <= 1e-16L * (1 + std::fabs(s))) return slope_of(s) < 0;
  }
  return false;
}

// The landing read off one fit: the crossing of Y with 0 going down, in
// samples, x there, and the velocity's speed (per sample) and angle (in
// degrees below the horizontal). False when the fit does not cross
// within [low, high] samples.
bool landing_of(const polynomial_fit& f, double low, double high,
                std::array<dual, landing_parts>& out) {
  real s = 0;
  if (!newton([&](real u) { return f.y_at(u); }, [&](real u) { return f.y_at(u, 1); }, s))
    return false;
  const real index = f.centre() + s * f.scale();
  if (index < low || index > high) return false;
  // One more step in duals: the root's gradient by the coefficients.
  const dual root = dual(s) - f.y(dual(s)) / f.y(dual(s), 1);
  const dual scale(f.scale());
  const dual vx = f.x(root, 1) / scale, vy = f.y(root, 1) / scale;
  out[l_time] = dual(f.centre()) + root * scale;
  out[l_x] = f.x(root);
  out[l_speed] = sqrt(vx * vx + vy * vy);
  out[l_angle] = atan2(-vy, vx) * dual(degrees_per_radian);
  return true;
}

// The peak read off one fit: where Y' is 0 with Y'' below 0, within
// [low, high] samples; its time, height and x.
bool peak_of(const polynomial_fit& f, double low, double high, std::array<dual, peak_parts>& out) {
  real s = 0;
  if (!newton([&](real u) { return f.y_at(u, 1); }, [&](real u) { return f.y_at(u, 2); }, s))
    return false;
  const real index = f.centre() + s * f.scale();
  if (index < low || index > high) return false;
  const dual root = dual(s) - f.y(dual(s), 1) / f.y(dual(s), 2);
  out[p_time] = dual(f.centre()) + root * dual(f.scale());
  out[p_y] = f.y(root);
  out[p_x] = f.x(root);
  return true;
}

// The readings of an event over every spacing, span and degree of fit: each
// part of the event with the uncertainty the smallest of its readings has.
// A reading's uncertainty is what the printing can move it by, plus the
// fit's own truncation, judged by how far the reading moves when the fit
// changes: one or two degrees more over the same samples; the same degree
// over the next shorter and the next longer span of the same spacing; and
// the same degree over about the same span at half the spacing. Where the
// rows are coarse against the curve's change, a higher degree over the
// same few samples can agree with a reading that a span a few rows longer
// or shorter shows to be off, and the fits of every other sample can all
// agree with one another and be off together, which the fits of every
// sample show. The truncation taken is twice the largest of these changes,
// plus what the printing can put into that change (each sample's two
// weights taken together), so that digits which happen to cancel a change
// do not hide it. The longest span of a spacing has no longer one to be
// judged by, and where the rows are coarse it is the one a fit over much
// of the flight is least able to follow while its degrees agree: its
// readings count only where no other reading of the part does. Of the
// readings, the one taken is the most certain that all the others allow
// (see consistent), and its uncertainty then covers the curves through
// the few rows around the event (below).
template <std::size_t parts, class Read>
std::array<best, parts> read_event(const event_samples& event, Read read) {
  std::array<best, parts> result;
  std::array<std::vector<reading_bound>, parts> checked, unchecked;
  std::vector<sample> kept = event.kept;
  std::sort(kept.begin(), kept.end(),
            [](const sample& a, const sample& b) { return a.index < b.index; });
  kept.erase(std::unique(kept.begin(), kept.end(),
                         [](const sample& a, const sample& b) { return a.index == b.index; }),
             kept.end());
  if (kept.empty()) return result;
  const std::int64_t ref = event.ref;
  const std::int64_t span = static_cast<std::int64_t>(kept.back().index - kept.front().index);
  constexpr int most_degree = 8;
  constexpr int more_degrees = 2;  // the degrees above a reading it is compared with
  // The fits of one spacing and span, every degree.
  struct window {
    std::pair<double, double> ends;  // its first and last samples
    int top = 0;
    std::vector<std::array<dual, parts>> readings;
    std::vector<bool> ok;
    std::vector<polynomial_fit> fits;
  };
  std::vector<std::pair<double, double>> seen;
  std::vector<window> finer;  // the windows of half the spacing
  for (int level = 0; (std::int64_t{1} << level) <= std::max<std::int64_t>(span, 1); ++level) {
    const std::int64_t stride = std::int64_t{1} << level;
    // Each span once: where the samples run out, a longer span holds the
    // same samples as a shorter one and would compare with itself.
    std::vector<window> windows;
    for (const std::int64_t q : {2, 3, 4, 6, 8, 11, 16}) {
      std::vector<sample> points;
      for (const sample& p : kept) {
        const std::int64_t d = static_cast<std::int64_t>(p.index) - ref;
        if (d % stride == 0 && std::llabs(d) <= q * stride) points.push_back(p);
      }
      if (points.size() < 5) continue;
      const std::pair<double, double> ends(points.front().index, points.back().index);
      if (std::find(seen.begin(), seen.end(), ends) != seen.end()) continue;
      seen.push_back(ends);
      window w;
      w.ends = ends;
      w.top = std::min(most_degree + more_degrees, static_cast<int>(points.size()) - 2);
      const auto size = static_cast<std::size_t>(w.top + 1);
      w.readings.resize(size);
      w.ok.assign(size, false);
      w.fits.resize(size);
      for (int degree = 1; degree <= w.top; ++degree) {
        const auto i = static_cast<std::size_t>(degree);
        if (!w.fits[i].fit(points, degree, static_cast<double>(ref),
                           static_cast<double>(q * stride)))
          continue;
        w.ok[i] = read(w.fits[i], w.readings[i]);
      }
      windows.push_back(std::move(w));
    }
    for (std::size_t at = 0; at < windows.size(); ++at) {
      const window& w = windows[at];
      for (int degree = 1; degree + more_degrees <= w.top; ++degree) {
        const auto i = static_cast<std::size_t>(degree);
        if (!w.ok[i] || !w.ok[i + 1] || !w.ok[i + 2]) continue;
        // The readings this one is compared with.
        std::vector<std::pair<const window*, std::size_t>> others = {{&w, i + 1}, {&w, i + 2}};
        auto neighbour = [&](const window& n) {
          if (n.top >= degree && n.ok[i]) others.push_back({&n, i});
        };
        if (at > 0) neighbour(windows[at - 1]);
        const bool longest = at + 1 == windows.size();
        if (!longest) neighbour(windows[at + 1]);
        const window* nearest = nullptr;
        double apart = 0;
        for (const window& f : finer) {
          const double d =
              std::fabs(f.ends.first - w.ends.first) + std::fabs(f.ends.second - w.ends.second);
          if (nearest == nullptr || d < apart) {
            nearest = &f;
            apart = d;
          }
        }
        if (nearest != nullptr) neighbour(*nearest);
        for (std::size_t part = 0; part < parts; ++part) {
          const dual& reading = w.readings[i][part];
          const auto weights = w.fits[i].sample_weights(reading);
          real truncation = 0;
          for (const auto& [other, j] : others) {
            const dual& r = other->readings[j][part];
            truncation = std::max(truncation,
                                  2 * std::fabs(reading.v - r.v) +
                                      difference_bound(weights, other->fits[j].sample_weights(r)));
          }
          (longest ? unchecked : checked)[part].push_back(
              {reading.v, w.fits[i].printing_bound(reading) + truncation});
        }
      }
    }
    finer = std::move(windows);
  }
  // The polynomials through a few consecutive samples around the event,
  // every window of 3 to 8 of them centred on `ref`: each is as fair a
  // curve through the rows as a fit, and where the rows are coarse against
  // the curve's change they disagree on the event by more than their
  // printing, the figure being no better defined than that. The reading
  // taken must allow each of them.
  std::array<std::vector<reading_bound>, parts> local;
  for (std::int64_t n = 3; n <= 8; ++n)
    for (std::int64_t first = ref - n / 2; first <= ref - (n - 1) / 2; ++first) {
      std::vector<sample> points;
      for (const sample& p : kept)
        if (p.index >= static_cast<double>(first) && p.index < static_cast<double>(first + n))
          points.push_back(p);
      if (static_cast<std::int64_t>(points.size()) != n ||
          points.back().index - points.front().index != static_cast<double>(n - 1))
        continue;
      polynomial_fit f;
      std::array<dual, parts> readings;
      if (!f.fit(points, static_cast<int>(n - 1), static_cast<double>(ref),
                 static_cast<double>(n)) ||
          !read(f, readings))
        continue;
      for (std::size_t part = 0; part < parts; ++part)
        local[part].push_back({readings[part].v, f.printing_bound(readings[part])});
    }
  for (std::size_t part = 0; part < parts; ++part) {
    result[part] = consistent(checked[part].empty() ? unchecked[part] : checked[part]);
    const real taken = result[part].uncertainty;
    if (!std::isfinite(taken)) continue;
    // One whose printing alone can move it further than the reading's
    // uncertainty (a few rows of a fine table) says nothing of it.
    for (const reading_bound& l : local[part])
      if (l.uncertainty <= taken)
        result[part].uncertainty =
            std::max(result[part].uncertainty, std::fabs(result[part].value - l.value));
  }
  return result;
}

// A reading in samples as a figure in seconds or per second: times
// `factor`, with `more` for the step's own uncertainty.
measured scaled(const best& reading, real factor, real more) {
  measured m = reading.as_measured();
  if (!m.known()) return m;
  m.value = static_cast<double>(reading.value * factor);
  m.uncertainty = static_cast<double>(reading.uncertainty * factor + more);
  return m;
}

measured from(const dual& value, real bound) {
  return {static_cast<double>(value.v), static_cast<double>(bound)};
}

// Figures of a true motion, as functionals of the vacuum fit's (α, β, γ):
// computed at the fitted launch velocity, their gradient by it from central
// differences, carried through vx = γ/h, vy = α/h.
struct true_functionals {
  // peak time, height, x; flight time, range, speed, angle; range and peak
  // height lost against the vacuum
  std::array<dual, 9> figures;
  flight_error error;
  bool landed = false;
};

std::array<double, 9> as_array(const flight& f) {
  return {f.peak_time,     f.peak_height,   f.peak_x,     f.flight_time, f.range,
          f.landing_speed, f.landing_angle, f.range_lost, f.peak_lost};
}

true_functionals true_motion(drag_law law, const drag_constants& air, const dual& vx,
                             const dual& vy) {
  true_functionals out;
  const double x0 = static_cast<double>(vx.v), y0 = static_cast<double>(vy.v);
  const flight centre = drag_flight(law, air, x0, y0, &out.error);
  out.landed = centre.landed;
  const double d = 1e-6 * std::hypot(x0, y0);
  const auto px = as_array(drag_flight(law, air, x0 + d, y0));
  const auto mx = as_array(drag_flight(law, air, x0 - d, y0));
  const auto py = as_array(drag_flight(law, air, x0, y0 + d));
  const auto my = as_array(drag_flight(law, air, x0, y0 - d));
  const auto c = as_array(centre);
  for (std::size_t i = 0; i < 9; ++i) {
    const real gx = (px[i] - mx[i]) / (2 * d), gy = (py[i] - my[i]) / (2 * d);
    out.figures[i] = dual(c[i]) + dual(gx) * (vx - dual(vx.v)) + dual(gy) * (vy - dual(vy.v));
  }
  return out;
}

std::array<double, 9> as_array(const flight_error& e) {
  return {e.peak_time,     e.peak_height,   e.peak_x,     e.flight_time, e.range,
          e.landing_speed, e.landing_angle, e.range_lost, e.peak_lost};
}

// What the drag columns of the table say of the drag given: each column
// checked apart, and the n/m they show together, where they show one.
drag_reading read_drag(const std::vector<column_pair>& pairs,
                       const std::vector<column_samples>& columns, const fitted_launch& launch,
                       const drag_constants& air) {
  drag_reading out;
  const real n_m = static_cast<real>(air.n) / air.m;
  real low = 0, high = infinite;
  bool shown = true;
  for (std::size_t t = 1; t < pairs.size(); ++t) {
    const drag_column column =
        pairs[t].kind == trajectory_kind::quadratic_verlet ? drag_column::quadratic_verlet
        : pairs[t].kind == trajectory_kind::linear_verlet  ? drag_column::linear_verlet
                                                           : drag_column::linear_exact;
    const drag_verdict v = check_drag(column, columns[t].kept(), launch, n_m);
    if (!v.contradicted) continue;
    out.contradicted = true;
    shown = shown && v.shown;
    low = std::max(low, v.n_m - v.n_m_uncertainty);
    high = std::min(high, v.n_m + v.n_m_uncertainty);
  }
  if (out.contradicted && shown && low <= high && std::isfinite(high)) {
    out.shown = true;
    out.n_m = {static_cast<double>((low + high) / 2), static_cast<double>((high - low) / 2)};
  }
  return out;
}

}  // namespace

table_figures read_figures(std::FILE* file, const drag_constants& air, double given_step,
                           bool check_drag) {
  table_figures out;
  table_text table(file);
  auto fail_table = [&]() {
    out.problem = figures_problem::table;
    out.table = table.problem();
    out.bad_row = table.bad_row();
    out.bad_count = table.bad_count();
    return out;
  };
  if (table.problem() != table_problem::none) return fail_table();
  out.kind = table.kind();
  const std::vector<column_pair> pairs = pairs_of(out.kind);

  // First pass: the outlines and the vacuum fit.
  std::vector<outline> outlines(pairs.size());
  std::vector<column_samples> columns(pairs.size());
  vacuum_fit vacuum;
  out.rows = for_each_sample(
      table, pairs, [&](std::size_t t, std::int64_t k, const printed& x, const printed& y) {
        if (t == 0)
          vacuum.take(k, x, y);
        else if (check_drag)
          columns[t].consider(k, x, y);
        outline& o = outlines[t];
        o.count = k + 1;
        if (o.before_crossing < 0) {
          if (y.value > o.top) {
            o.top = y.value;
            o.top_first = o.top_last = k;
          } else if (y.value == o.top) {
            o.top_last = k;
          }
          if (y.value < 0 && k > 0 && o.last_y >= 0) o.before_crossing = k - 1;
        }
        o.last_y = y.value;
      });
  if (table.problem() != table_problem::none) return fail_table();
  if (!vacuum.solve()) {
    out.problem = figures_problem::too_short;
    return out;
  }
  if (!(vacuum.beta < 0) || !(vacuum.alpha > 0)) {
    out.problem = vacuum.samples < 4 ? figures_problem::too_short : figures_problem::not_parabola;
    return out;
  }

  // Everything the vacuum fit gives, as functionals of (α, β, γ).
  const dual a = vacuum.a(), b = vacuum.b(), c = vacuum.c();
  const dual step = sqrt(dual(-2) * b / dual(g));
  const dual vx = c / step, vy = a / step;
  const dual landing = -a / b;  // in samples
  const dual peak = landing / dual(2);
  const std::array<dual, 7> vacuum_figures = {peak * step,
                                              -a * a / (dual(4) * b),
                                              c * peak,
                                              landing * step,
                                              c * landing,
                                              sqrt(vx * vx + vy * vy),
                                              atan2(a, c) * dual(degrees_per_radian)};
  vacuum_bounds bounds;
  const std::size_t step_at = bounds.add(step);
  const std::size_t speed_at = bounds.add(sqrt(vx * vx + vy * vy));
  const std::size_t angle_at = bounds.add(atan2(a, c) * dual(180 / 3.14159L));
  const std::size_t alpha_at = bounds.add(a), beta_at = bounds.add(b), gamma_at = bounds.add(c);
  std::array<std::size_t, 7> vacuum_at{};
  for (std::size_t i = 0; i < 7; ++i) vacuum_at[i] = bounds.add(vacuum_figures[i]);

  // The true motions of the table's drag laws, and what the air takes.
  struct truth {
    trajectory_kind kind;
    drag_law law;
    true_functionals figures;
    std::array<std::size_t, 9> at{};
    std::size_t range_lost_at = 0, peak_lost_at = 0, range_percent_at = 0, peak_percent_at = 0;
  };
  std::vector<truth> truths;
  truths.push_back({trajectory_kind::quadratic_true, drag_law::quadratic, {}, {}, 0, 0, 0, 0});
  if (out.kind == table_kind::compare)
    truths.push_back({trajectory_kind::linear_true, drag_law::linear, {}, {}, 0, 0, 0, 0});
  for (truth& t : truths) {
    t.figures = true_motion(t.law, air, vx, vy);
    for (std::size_t i = 0; i < 9; ++i) t.at[i] = bounds.add(t.figures.figures[i]);
    const dual range_lost = t.figures.figures[7];
    const dual peak_lost = t.figures.figures[8];
    t.range_lost_at = t.at[7];
    t.peak_lost_at = t.at[8];
    t.range_percent_at = bounds.add(dual(100) * range_lost / vacuum_figures[4]);
    t.peak_percent_at = bounds.add(dual(100) * peak_lost / vacuum_figures[1]);
  }

  // Second pass: the bounds of all of them, the vacuum column against its
  // parabola, and the samples near each drag trajectory's peak and landing.
  std::vector<event_samples> peaks(pairs.size()), landings(pairs.size());
  for (std::size_t t = 1; t < pairs.size(); ++t) {
    const outline& o = outlines[t];
    // A trajectory still at its highest in its last sample has no peak.
    if (o.top_first >= 0 && o.top_last + 1 < o.count) peaks[t].ref = (o.top_first + o.top_last) / 2;
    landings[t].ref = o.before_crossing >= 0 ? o.before_crossing : o.count - 1;
  }
  if (!table.rewind()) {
    out.problem = figures_problem::table;
    out.table = table_problem::unreadable;
    return out;
  }
  for_each_sample(table, pairs,
                  [&](std::size_t t, std::int64_t k, const printed& x, const printed& y) {
                    if (t == 0) {
                      bounds.take(vacuum, k, x, y);
                      return;
                    }
                    peaks[t].consider(k, x, y);
                    landings[t].consider(k, x, y);
                  });
  if (table.problem() != table_problem::none) return fail_table();
  auto bound = [&](std::size_t i) { return bounds.sums[i]; };
  auto functional = [&](std::size_t i) { return from(bounds.functionals[i], bound(i)); };

  // The column is the parabola its fit gives, to within its printing and
  // the fit's own uncertainty at its far end.
  const real last = static_cast<real>(bounds.last_k);
  const real slack =
      1e-9L * (std::fabs(vacuum.alpha) * last + std::fabs(vacuum.beta) * last * last);
  if (bounds.worst_y_excess > last * bound(alpha_at) + last * last * bound(beta_at) + slack ||
      bounds.worst_x_excess > last * bound(gamma_at) + 1e-9L * std::fabs(vacuum.gamma) * last) {
    out.problem = figures_problem::not_parabola;
    return out;
  }
  out.step = functional(step_at);
  out.speed = functional(speed_at);
  out.angle = functional(angle_at);
  if (given_step > 0 && std::fabs(given_step - out.step.value) > out.step.uncertainty) {
    out.problem = figures_problem::step_mismatch;
    return out;
  }
  if (check_drag)
    out.drag = read_drag(
        pairs, columns,
        {vacuum.alpha, vacuum.beta, vacuum.gamma, bound(alpha_at), bound(beta_at), bound(gamma_at)},
        air);

  trajectory_figures vacuum_row;
  vacuum_row.kind = trajectory_kind::vacuum;
  measured* vacuum_slots[7] = {&vacuum_row.peak_time,    &vacuum_row.peak_height,
                               &vacuum_row.peak_x,       &vacuum_row.flight_time,
                               &vacuum_row.range,        &vacuum_row.landing_speed,
                               &vacuum_row.landing_angle};
  for (std::size_t i = 0; i < 7; ++i) *vacuum_slots[i] = functional(vacuum_at[i]);
  vacuum_row.landing_past_table = landing.v > static_cast<real>(outlines[0].count - 1);
  out.trajectories.push_back(vacuum_row);

  auto truth_of = [&](trajectory_kind kind) -> const truth& {
    const bool quadratic = kind == trajectory_kind::quadratic_verlet;
    return truths[quadratic || truths.size() == 1 ? 0 : 1];
  };
  auto true_measured = [&](const truth& t, std::size_t i) {
    measured m = functional(t.at[i]);
    m.uncertainty += as_array(t.figures.error)[i];
    return m;
  };

  const real h = step.v, h_bound = bound(step_at);
  for (std::size_t t = 1; t < pairs.size(); ++t) {
    trajectory_figures f;
    f.kind = pairs[t].kind;
    const outline& o = outlines[t];
    if (peaks[t].ref >= 0) {
      const double low = static_cast<double>(o.top_first) - 2,
                   high = static_cast<double>(o.top_last) + 2;
      auto p = read_event<peak_parts>(
          peaks[t], [&](const polynomial_fit& fit, std::array<dual, peak_parts>& parts) {
            return peak_of(fit, low, high, parts);
          });
      // The trajectory peaks within the table, and no fit reads it: a peak
      // a row or two from the launch.
      for (best& part : p) part.too_coarse = part.too_coarse || !std::isfinite(part.uncertainty);
      f.peak_height = p[p_y].as_measured();
      f.peak_x = p[p_x].as_measured();
      f.peak_time = scaled(p[p_time], h, p[p_time].value * h_bound);
    }
    {
      const double ref = static_cast<double>(landings[t].ref);
      // The crossing lies after `ref`, the last sample at or above the
      // launch height, and before the next; a little room either way for
      // a fit that puts it on a sample printed as 0.
      const double low = ref - 0.5, high = ref + 1.5;
      auto l = read_event<landing_parts>(
          landings[t], [&](const polynomial_fit& fit, std::array<dual, landing_parts>& parts) {
            return landing_of(fit, low, high, parts);
          });
      // Every drag trajectory lands, in the table or just past its last
      // row (drag-verlet's ends there): no fit reads the landing only
      // where the rows are too few or too coarse.
      for (best& part : l) part.too_coarse = part.too_coarse || !std::isfinite(part.uncertainty);
      f.range = l[l_x].as_measured();
      f.landing_past_table = l[l_time].value > static_cast<real>(o.count - 1);
      f.landing_angle = l[l_angle].as_measured();
      f.flight_time = scaled(l[l_time], h, l[l_time].value * h_bound);
      f.landing_speed = scaled(l[l_speed], 1 / h, l[l_speed].value * h_bound / (h * h));
    }
    const truth& reference = truth_of(f.kind);
    if (reference.figures.landed) {
      f.range_lost = true_measured(reference, 7);
      f.peak_lost = true_measured(reference, 8);
      f.range_lost_percent = functional(reference.range_percent_at);
      f.peak_lost_percent = functional(reference.peak_percent_at);
      const measured true_range = true_measured(reference, 4);
      const measured true_peak = true_measured(reference, 1);
      if (f.range.known())
        f.range_added = {f.range.value - true_range.value,
                         f.range.uncertainty + true_range.uncertainty};
      f.range_added.too_coarse = f.range.too_coarse;
      if (f.peak_height.known())
        f.peak_added = {f.peak_height.value - true_peak.value,
                        f.peak_height.uncertainty + true_peak.uncertainty};
      f.peak_added.too_coarse = f.peak_height.too_coarse;
    }
    out.trajectories.push_back(f);
  }
  for (const truth& t : truths) {
    trajectory_figures f;
    f.kind = t.kind;
    if (t.figures.landed) {
      measured* slots[7] = {&f.peak_time, &f.peak_height,   &f.peak_x,       &f.flight_time,
                            &f.range,     &f.landing_speed, &f.landing_angle};
      for (std::size_t i = 0; i < 7; ++i) *slots[i] = true_measured(t, i);
      f.range_lost = true_measured(t, 7);
      f.peak_lost = true_measured(t, 8);
      f.range_lost_percent = functional(t.range_percent_at);
      f.peak_lost_percent = functional(t.peak_percent_at);
    }
    out.trajectories.push_back(f);
  }
  return out;
}

}  // namespace drag::figures
