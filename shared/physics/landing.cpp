#include "physics/landing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics/extended.h"

namespace drag {
namespace {

// Positions and moves in whole spacings of a grid: 2^54 at the most, and the
// stretches are kept short enough that no product below leaves 127 bits.
__extension__ typedef __int128 wide;

constexpr wide two52 = wide{1} << 52;
constexpr wide two53 = wide{1} << 53;

// A whole extended number of up to 126 bits, exactly, from its fields (the
// same in either arithmetic).
wide whole_to_wide(const extended& v) {
  const extended_fields f = fields_of(v);
  const int shift = static_cast<int>(f.field) - 16383 - 63;
  const wide size = shift >= 0    ? wide{f.significand} << shift
                    : shift > -64 ? wide{f.significand >> -shift}
                                  : wide{0};
  return f.negative ? -size : size;
}

// A whole number below 2^63 in magnitude, exactly.
extended wide_to_extended(wide n) { return static_cast<extended>(static_cast<std::int64_t>(n)); }

// The doubles' lesser, greater, magnitude and finiteness, beside the
// extended numbers' of extended.h, for what takes either.
using drag::greater;
using drag::is_finite;
using drag::lesser;
using drag::magnitude;
double lesser(double a, double b) { return std::fmin(a, b); }
double greater(double a, double b) { return std::fmax(a, b); }
double magnitude(double v) { return std::fabs(v); }
bool is_finite(double v) { return std::isfinite(v); }

// Where a new position, 2·X − X_1 less the step's term c, lies before it is
// rounded, and so how it is rounded: among the doubles of one spacing
// u = 2^scale. A binade of normal doubles of one sign, from 2^e to 2^(e+1)
// (e ≥ −1021, u = 2^(e−52)); or the doubles below 2^-1021 in magnitude,
// zero and the subnormal ones among them, all 2^-1074 apart.
struct grid {
  enum class kind { none, above_zero, below_zero, about_zero };
  kind where = kind::none;
  int scale = 0;

  extended spacing() const { return scaled(extended{1.0}, scale); }

  // Whether every value from a − c_most to a' − c_least lies here, for
  // whole numbers of spacings a ≤ a' and terms c_least ≤ c_most in
  // spacings: from 2^52 on and below 2^53 spacings above zero, the same
  // below it, within 2^53 about it. Told exactly: the bounds are whole
  // numbers below 2^64, and the terms scaled by a power of two.
  bool holds(wide a, wide a_most, extended c_least, extended c_most) const {
    const auto exact = wide_to_extended;
    switch (where) {
      case kind::above_zero:
        return c_most <= exact(a - two52) && c_least > exact(a_most - two53);
      case kind::below_zero:
        return c_least >= exact(a_most + two52) && c_most < exact(a + two53);
      case kind::about_zero:
        return c_least > exact(a_most - two53) && c_most < exact(a + two53);
      case kind::none:
        break;
    }
    return false;
  }

  // Whether a rounded new position of p spacings can be one of this grid:
  // the ends of a binade take what rounds to them from within.
  bool takes(wide p) const {
    switch (where) {
      case kind::above_zero:
        return p >= two52 && p <= two53;
      case kind::below_zero:
        return p <= -two52 && p >= -two53;
      case kind::about_zero:
        return p > -two53 && p < two53;
      case kind::none:
        break;
    }
    return false;
  }
};

// The grid of the binade of v, or about zero; none for what is not finite.
grid grid_of(extended v) {
  grid g;
  if (!is_finite(v)) return g;
  if (magnitude(v) < extended{0x1p-1021}) {
    g.where = grid::kind::about_zero;
    g.scale = -1074;
    return g;
  }
  const int e = binade(v);
  if (e > 1023) return g;
  g.where = v > 0 ? grid::kind::above_zero : grid::kind::below_zero;
  g.scale = e - 52;
  return g;
}

// The grid next to g on the side of zero: where a value that rounded to a
// power of two may have come from.
grid closer_to_zero(const grid& g) {
  if (g.where == grid::kind::about_zero || g.where == grid::kind::none) return {};
  if (g.scale - 1 <= -1074) return grid_of(extended{0.0});
  grid lower = g;
  --lower.scale;
  return lower;
}

// v in spacings of g, where it is a whole number of them.
bool whole_units(double v, const grid& g, wide& p) {
  const extended units = scaled(extended{v}, -g.scale);
  if (!(magnitude(units) < extended{0x1p62}) || floor(units) != units) return false;
  p = whole_to_wide(units);
  return true;
}

double value(wide p, const grid& g) { return std::ldexp(static_cast<double>(p), g.scale); }

// a/b rounded down, for b > 0.
wide floor_div(wide a, wide b) {
  const wide q = a / b;
  return q * b > a ? q - 1 : q;
}

// What the rounding of a new position takes from 2·X − X_1 when the step's
// term is c, in spacings of the grid that the new position lies in.
//
// In a binade, 2·X − X_1 is a whole number of spacings u and is formed
// exactly; the new position 2·X − X_1 − c is formed to 64 bits, and the
// 64-bit numbers of the binade are u/2048 apart, so that this rounding
// takes the nearest whole number j of 2048ths from it (a tie to an even j),
// and the rounding to a double the nearest whole number ρ of spacings to
// j/2048 (a tie, j/2048 = i + 1/2, to whichever of the two results is
// even). Both are told exactly. About zero the 64-bit numbers lie closer
// together, within u/4096 of any value there: told only away from a
// half-spacing by more than that.
struct rounded_term {
  enum class kind { whole, tie, unknown };
  kind what = kind::unknown;
  wide rho = 0;  // whole: the spacings taken; tie: i, the result taking i or i + 1
};

rounded_term classify(extended c, const grid& g) {
  rounded_term r;
  // Not a number too; the terms that matter are far smaller.
  if (!(magnitude(c) < scaled(extended{1.0}, g.scale + 54))) return r;
  if (g.where == grid::kind::none) return r;
  if (g.where != grid::kind::about_zero) {
    const extended units = scaled(c, 11 - g.scale);
    const extended j = floor(units);
    const extended rest = units - j;
    wide whole_j = whole_to_wide(j);
    if (rest > extended{0.5} || (rest == extended{0.5} && (whole_j & 1) != 0)) whole_j += 1;
    const wide i = floor_div(whole_j, 2048);
    const wide q = whole_j - 2048 * i;
    r.what = q == 1024 ? rounded_term::kind::tie : rounded_term::kind::whole;
    r.rho = q <= 1024 ? i : i + 1;
    return r;
  }
  const extended units = scaled(c, -g.scale);
  const extended nearest = floor(units + extended{0.5});
  if (!(magnitude(units - nearest) < extended{0.5 - 1.0 / 4096})) return r;
  r.what = rounded_term::kind::whole;
  r.rho = whole_to_wide(nearest);
  return r;
}

// The spacings a step takes where its term rounds as r says, from a
// position p and move d of an even number of spacings each where r is a
// tie; and false where that cannot be told.
bool spacings_taken(const rounded_term& r, wide p, wide d, wide& rho) {
  if (r.what == rounded_term::kind::whole) {
    rho = r.rho;
    return true;
  }
  // A tie goes to the even result: with the position and the move both an
  // even number of spacings, 2·X − X_1 is even too, the step takes the even
  // one of i and i + 1, and the new position and move are even again.
  if (r.what == rounded_term::kind::tie && p % 2 == 0 && d % 2 == 0) {
    rho = r.rho % 2 == 0 ? r.rho : r.rho + 1;
    return true;
  }
  return false;
}

// One coordinate over a stretch taken in one go: its position p0 and last
// move d0 in spacings of its grid, and the ρ each step takes. After m steps
// the position is p0 + m·d0 − ρ·m(m+1)/2 and the last move d0 − m·ρ; m = −1
// gives the earlier position. The 2·X − X_1 of step m (from 0) is the
// position after it plus ρ.
struct track {
  grid g;
  wide p0 = 0;
  wide d0 = 0;
  wide rho = 0;

  wide at(wide m) const { return p0 + m * d0 - rho * (m * (m + 1) / 2); }

  // The least and greatest positions from step m1 to m2: at the ends, or
  // where the moves change sign, about m = d0/ρ − 1/2.
  void range(wide m1, wide m2, wide& least, wide& most) const {
    least = std::min(at(m1), at(m2));
    most = std::max(at(m1), at(m2));
    if (rho == 0) return;
    const wide size = rho > 0 ? rho : -rho;
    const wide turn = floor_div(rho > 0 ? 2 * d0 - rho : rho - 2 * d0, 2 * size);
    for (wide m = std::max(turn, m1); m <= std::min(turn + 1, m2); ++m) {
      least = std::min(least, at(m));
      most = std::max(most, at(m));
    }
  }
};

// The velocity that step m of the stretch (m ≥ 1) uses, as the model forms
// it at the step before from the positions after m and m − 2 steps.
double velocity_at(const track& t, wide m, double step) {
  return quadratic_drag_verlet::velocity(value(t.at(m), t.g), value(t.at(m - 2), t.g), step);
}

// The least and greatest of some values, and whether all are finite.
template <class T>
struct span {
  T least, most;
  bool finite;
  span(T first, T second)
      : least(lesser(first, second)),
        most(greater(first, second)),
        finite(is_finite(first) && is_finite(second)) {}
  void take(T v) {
    least = lesser(least, v);
    most = greater(most, v);
    finite = finite && is_finite(v);
  }
  // The least and greatest magnitudes.
  T least_size() const {
    return least <= T(0) && most >= T(0) ? T(0) : lesser(magnitude(least), magnitude(most));
  }
  T most_size() const { return greater(magnitude(least), magnitude(most)); }
};

// Stretches of steps from a state of the model: both coordinates' tracks,
// and whether k steps of them are what the model would do.
class stretch {
 public:
  stretch(const quadratic_drag_verlet& model, const quadratic_drag_verlet::recurrence& s)
      : s_(s), n_m_(model.drag_ratio()), step_(model.time_step()) {}

  // Sets up the tracks from the step the state is about to make; false
  // where that step cannot be followed in closed form.
  bool begin() {
    return s_.Y >= 0 &&
           begin_track(s_.X, s_.X_1, quadratic_drag_verlet::across(n_m_, s_.V, s_.Vxv, step_),
                       x_) &&
           begin_track(s_.Y, s_.Y_1, quadratic_drag_verlet::upward(n_m_, s_.V, s_.Vyv, step_), y_);
  }

  // The most steps, from `fewest` up to `most`, whose positions rounding can
  // give in their grids and whose heights, but for the last, are at or above
  // zero, as each pass of the run needs: 0 where not even `fewest` are.
  wide steps_in_grid(wide fewest, wide most) const {
    // A parabola of second difference ρ ≠ 0 spans more than a grid's 2^54
    // spacings within 2^30 steps.
    if (x_.rho != 0 || y_.rho != 0) most = std::min(most, wide{1} << 30);
    if (most < fewest || !in_grid(fewest)) return 0;
    wide good = fewest;
    wide bad = most + 1;
    for (wide k = fewest * 2; k <= most; k *= 2) {
      if (!in_grid(k)) {
        bad = k;
        break;
      }
      good = k;
    }
    if (bad == most + 1) {
      if (in_grid(most)) return most;
      bad = most;
    }
    while (bad - good > 1) {
      const wide middle = good + (bad - good) / 2;
      (in_grid(middle) ? good : bad) = middle;
    }
    return good;
  }

  // Whether k steps (2 or more) are the model's own. The velocities and
  // speed each step uses are the state's for the first, then those the
  // steps before it formed, from moves that change by ρ spacings a step:
  // each velocity goes one way over the stretch and is bounded by its
  // values at the ends, and the speed, which grows with the size of either
  // component, by its values at the components' bounds. Each term is then
  // rounded step by step as the model forms it, and every rounding keeps
  // the order of what it rounds, so that the terms are bounded by their
  // values at the corners of those bounds. Where both bounds of a term
  // round as the first step's does, and every new position, with any term
  // between them, lies in the grid that rounding was told for, every step
  // takes the same ρ: the positions are the parabola.
  bool holds(wide k) const {
    const span<double> vx(velocity_at(x_, 1, step_), velocity_at(x_, k - 1, step_));
    const span<double> vy(velocity_at(y_, 1, step_), velocity_at(y_, k - 1, step_));
    const double slowest = quadratic_drag_verlet::speed(vx.least_size(), vy.least_size());
    const double fastest = quadratic_drag_verlet::speed(vx.most_size(), vy.most_size());
    const extended across0 = quadratic_drag_verlet::across(n_m_, s_.V, s_.Vxv, step_);
    const extended upward0 = quadratic_drag_verlet::upward(n_m_, s_.V, s_.Vyv, step_);
    span<extended> across(across0, across0);
    span<extended> upward(upward0, upward0);
    for (const double V : {slowest, fastest}) {
      for (const double Vxv : {vx.least, vx.most})
        across.take(quadratic_drag_verlet::across(n_m_, V, Vxv, step_));
      for (const double Vyv : {vy.least, vy.most})
        upward.take(quadratic_drag_verlet::upward(n_m_, V, Vyv, step_));
    }
    // A not-a-number anywhere (a zero step's 0/0) bounds nothing.
    return vx.finite && vy.finite && across.finite && upward.finite && rounded_as(x_, across, k) &&
           rounded_as(y_, upward, k);
  }

  // The state after k steps that hold.
  quadratic_drag_verlet::recurrence after(wide k) const {
    quadratic_drag_verlet::recurrence r;
    r.X = value(x_.at(k), x_.g);
    r.X_1 = value(x_.at(k - 1), x_.g);
    r.Y = value(y_.at(k), y_.g);
    r.Y_1 = value(y_.at(k - 1), y_.g);
    r.Vxv = velocity_at(x_, k, step_);
    r.Vyv = velocity_at(y_, k, step_);
    r.V = quadratic_drag_verlet::speed(r.Vxv, r.Vyv);
    return r;
  }

 private:
  // The track of a coordinate at p after p_1, whose next step's term is
  // `term`: in the grid where that step's new position lies before it is
  // rounded (one closer to zero where it rounds to a power of two), with
  // both positions whole numbers of its spacings.
  bool begin_track(double p, double p_1, extended term, track& t) const {
    const grid found = grid_of(2 * extended{p} - p_1 - term);
    for (const grid& g : {found, closer_to_zero(found)}) {
      wide p0, p_1_units;
      if (!whole_units(p, g, p0) || !whole_units(p_1, g, p_1_units)) continue;
      const wide a = 2 * p0 - p_1_units;
      const extended c = term / g.spacing();
      if (!g.holds(a, a, c, c)) continue;
      t.g = g;
      t.p0 = p0;
      t.d0 = p0 - p_1_units;
      return spacings_taken(classify(term, g), t.p0, t.d0, t.rho);
    }
    return false;
  }

  bool in_grid(wide k) const {
    for (const track* t : {&x_, &y_}) {
      wide least, most;
      t->range(1, k, least, most);
      if (!t->g.takes(least) || !t->g.takes(most)) return false;
    }
    wide least, most;
    y_.range(0, k - 1, least, most);
    return least >= 0;
  }

  // Whether every step of k, its term within `term`, takes the track's ρ.
  static bool rounded_as(const track& t, const span<extended>& term, wide k) {
    for (const extended c : {term.least, term.most}) {
      wide rho;
      if (!spacings_taken(classify(c, t.g), t.p0, t.d0, rho) || rho != t.rho) return false;
    }
    wide least, most;
    t.range(1, k, least, most);
    const extended spacing = t.g.spacing();
    return t.g.holds(least + t.rho, most + t.rho, term.least / spacing, term.most / spacing);
  }

  quadratic_drag_verlet::recurrence s_;
  extended n_m_;
  double step_;
  track x_;
  track y_;
};

bool same_state(const quadratic_drag_verlet::recurrence& a,
                const quadratic_drag_verlet::recurrence& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// What telling whether a stretch holds costs, against a single step.
constexpr forecast_work stretch_cost = 16;
// A single step costs about what a row of the table does: a forecast may
// spend a unit of work for this many rows it follows, on top of what it
// is given.
constexpr forecast_work rows_per_work = 32;
// Fewer steps than this in one go are made one by one.
constexpr wide fewest_in_stretch = 8;
// A stretch shorter than this costs more to tell than its steps would:
// after one, or none, single steps before the next try, twice as many
// each time in a row, up to longest_wait.
constexpr wide worthwhile_stretch = 256;
constexpr step_count longest_wait = 4096;

// Sound: the forecast never says that a table that ends never ends. Every
// stretch it takes in one go is the model's own steps (stretch::holds), and
// every other step is the model's advance() itself; so the heights it
// follows are those of the run, and it says `never` only past the step
// counter's reach, or for a state that a step leaves as it was (heights
// that are all −0, say), which every later step then leaves so too.
//
// Follows `model`, after `rows` passes, to its landing, past `last` passes
// (where that is endless_rows: never), or as `reach` and `work` say.
landing_forecast follow(quadratic_drag_verlet& model, step_count rows, forecast_work work,
                        forecast_reach reach, step_count last) {
  landing_forecast f;
  const step_count first_row = rows;
  forecast_work spent = 0;
  wide last_stretch = fewest_in_stretch;
  step_count wait = 0, next_wait = 1;
  for (;;) {
    f.rows = rows;
    if (!(model.Yv >= 0)) {
      f.what = landing_forecast::outcome::lands;
      return f;
    }
    if (rows >= last) {
      f.what = last == endless_rows ? landing_forecast::outcome::never
                                    : landing_forecast::outcome::undecided;
      return f;
    }
    const quadratic_drag_verlet::recurrence now = model.state();
    if (reach == forecast_reach::top && now.Y < now.Y_1) {
      f.what = landing_forecast::outcome::falls;
      return f;
    }
    // The work given, and a share of each row followed: a forecast that
    // goes far quickly may go on, one that follows little more than a
    // step at a time stops soon.
    if (spent >= work + static_cast<forecast_work>(rows - first_row) / rows_per_work) return f;
    if (wait > 0) {
      --wait;
    } else {
      stretch ahead(model, now);
      const wide most = ahead.begin() ? ahead.steps_in_grid(fewest_in_stretch, last - rows) : 0;
      // From about twice the last stretch, as many steps as hold: fewer
      // hold wherever more do.
      wide good = 1, bad = most + 1;
      for (wide k = std::min(most, 2 * last_stretch); k > good && k < bad;
           k = std::min(most, 2 * k)) {
        spent += stretch_cost;
        (ahead.holds(k) ? good : bad) = k;
        if (good == most) break;
      }
      while (bad - good > 1) {
        const wide middle = good + (bad - good) / 2;
        spent += stretch_cost;
        (ahead.holds(middle) ? good : bad) = middle;
      }
      if (good >= 2) {
        model.resume(ahead.after(good));
        rows += static_cast<step_count>(good);
        last_stretch = good;
      }
      // Stretches too short to pay for telling them: single steps for a
      // while, the longer the more often that happens in a row.
      if (good >= worthwhile_stretch) {
        next_wait = 1;
      } else {
        wait = next_wait;
        next_wait = std::min(2 * next_wait, longest_wait);
      }
      if (good >= 2) continue;
    }
    model.advance();
    ++rows;
    ++spent;
    if (same_state(model.state(), now) && model.Yv >= 0) {
      f.rows = rows;
      f.what = landing_forecast::outcome::never;
      return f;
    }
  }
}

}  // namespace

landing_forecast forecast_landing(const launch_state& start, const drag_constants& air,
                                  forecast_work work, forecast_reach reach) {
  return forecast_landing(quadratic_drag_verlet(start, air), 0, work, reach);
}

landing_forecast forecast_landing(const quadratic_drag_verlet& from, step_count rows,
                                  forecast_work work, forecast_reach reach) {
  quadratic_drag_verlet model = from;
  return follow(model, rows, work, reach, endless_rows);
}

quadratic_drag_verlet follow_steps(const quadratic_drag_verlet& from, step_count steps) {
  quadratic_drag_verlet model = from;
  follow(model, 0, endless_rows, forecast_reach::landing, steps);
  return model;
}

bool gravity_may_be_lost(const launch_state& start, const drag_constants& air) {
  const quadratic_drag_verlet model(start, air);
  const double step = start.step;
  const double climb = -model.state().Y_1;  // the first step's rise, as the recurrence has it
  // The argument below needs the terms of a climb to be gravity's at
  // least: a positive step, speed and drag. A first step that falls ends
  // the table at once; one that neither rises nor falls (a rise that
  // rounds to zero) is the forecast's to tell.
  if (!(step > 0) || !(start.Vo > 0) || !(model.drag_ratio() >= 0)) return true;
  if (climb < 0) return false;
  if (!(climb > 0)) return true;
  // While the body rises its velocities are not negative, so each step's
  // term c is at least gravity's, g·step², and the rounding gives back at
  // most (1/2 + 2^-12) of the spacing u of the doubles at the new height.
  // With u at most 0.99 of gravity's term up to a height H, each step
  // takes at least half of it from the climb, so that the body turns below
  // climb + climb²/(g·step²): H, if that is below it.
  const double gravity = g * step * step;
  const double top = (climb + climb * (climb / gravity)) * 1.01;
  if (!std::isfinite(top)) return true;
  return !(std::ldexp(1.0, std::ilogb(top) - 52) <= 0.99 * gravity);
}

bool rising_without_gravity(const quadratic_drag_verlet& model) {
  const quadratic_drag_verlet::recurrence s = model.state();
  if (!(s.Y >= 0) || !(s.Y >= s.Y_1)) return false;
  const rounded_term r =
      classify(quadratic_drag_verlet::upward(model.drag_ratio(), s.V, s.Vyv, model.time_step()),
               grid_of(s.Y));
  return r.what == rounded_term::kind::whole && r.rho == 0;
}

bool landing_guard::endless(const quadratic_drag_verlet& model, step_count rows) {
  if (rows < next_look_ || !rising_without_gravity(model)) return false;
  // Work for a few milliseconds: what a rising body without gravity needs
  // is a stretch or two for each binade it climbs.
  constexpr forecast_work work = forecast_work{1} << 18;
  if (forecast_landing(model, rows, work, forecast_reach::top).what ==
      landing_forecast::outcome::never)
    return true;
  next_look_ = rows + put_off_;
  put_off_ = put_off_ > endless_rows / 4 ? put_off_ : 2 * put_off_;
  return false;
}

}  // namespace drag
