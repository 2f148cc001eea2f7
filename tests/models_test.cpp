// Launch values and motion models against known values and known physics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "extended_support.h"
#include "linear_drag.h"
#include "physics/launch.h"
#include "physics/library_exp.h"
#include "physics/motion.h"
#include "physics/rounded_math.h"
#include "table/general_format.h"

namespace {

using drag::extended;
using drag::launch_state;
using drag::launch_values;
using extended_support::hex;
using extended_support::same_bits;

// Six significant digits, as the tables show them.
std::string six(double v) {
  char text[32];
  return std::string(text, drag::format_general(v, text));
}

TEST(LaunchValues, DerivedFromTheTypedNumbers) {
  const launch_values example(0.1, 45, 10);
  EXPECT_EQ(example.angle_radians(), 0.7853975);  // 45 × 3.14159 / 180, not π/4
  EXPECT_EQ(six(example.flight_time()), "1.44307");
  EXPECT_EQ(example.step_count(), 15);
  EXPECT_EQ(example.amount, 15);

  const launch_values vertical(0.1, 90, 10);
  EXPECT_EQ(vertical.angle_radians(), 1.570795);
  EXPECT_EQ(six(std::cos(vertical.angle_radians())), "1.32679e-06");

  const launch_values flat(0.1, 0, 10);
  EXPECT_EQ(flat.flight_time(), 0);
  EXPECT_EQ(flat.step_count(), 1);
  EXPECT_EQ(flat.amount, 1);
}

TEST(LaunchValues, RoundsHalvesAwayFromZeroAndSaturatesTheCount) {
  // time = sin(Brad)·2·Vo/g; choose the step so that time/step is about 2.5.
  const launch_values probe(1, 30, 10);
  const launch_values half(probe.flight_time() / 2.5, 30, 10);
  EXPECT_EQ(half.step_count(), 4);  // round(2.5) + 1
  const launch_values negative(-probe.flight_time() / 2.5, 30, 10);
  EXPECT_EQ(negative.step_count(), -2);  // round(-2.5) + 1
  EXPECT_EQ(negative.amount, -2);

  // A zero step divides by zero: the count saturates instead of being
  // undefined.
  EXPECT_EQ(launch_values(0, 45, 10).amount, 2147483647);
  EXPECT_EQ(launch_values(0, 0, 10).amount, 0);  // 0/0 is not a number
}

using extended_support::nearest_of_reference;
using quad_math::quad;

// Checks sin and cos of x against quadruple precision and the attempts at
// 256 and 512 bits against each other; counts what it could check and
// names the first few faults.
struct sine_cosine_check {
  long checked = 0;
  long faults = 0;

  void operator()(double x, const extended& sine, const extended& cosine) {
    using drag::rounded_math_detail::cos_attempt;
    using drag::rounded_math_detail::sin_attempt;
    const struct {
      const char* name;
      extended value;
      quad reference;
      drag::rounded_math_detail::attempt (*attempt)(double, unsigned);
    } functions[] = {{"sin", sine, quad_math::sin(x), sin_attempt},
                     {"cos", cosine, quad_math::cos(x), cos_attempt}};
    for (const auto& f : functions) {
      extended expected;
      if (!nearest_of_reference(f.reference, expected)) continue;
      ++checked;
      bool fault = !same_bits(f.value, expected);
      for (const unsigned limbs : {4u, 8u}) {
        const auto a = f.attempt(x, limbs);
        fault = fault || !a.certain || !same_bits(a.value, expected);
      }
      if (fault && ++faults <= 5)
        ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") gives " << hex(f.value)
                      << ", the nearest extended number is " << hex(expected);
    }
  }
};

// Every angle a table can be asked for to a thousandth of a degree, through
// the launch values as the programs take them. The C library's cosl is
// off by thousands of units in the last place at 90° on some systems.
TEST(RoundedSineCosine, EveryLaunchAngleToAThousandthOfADegree) {
  sine_cosine_check check;
  for (int i = 0; i <= 90000; ++i) {
    const launch_values launch(0.1, i / 1000.0, 10);
    const launch_state start(launch);
    check(launch.angle_radians(), start.sin_Brad, start.cos_Brad);
  }
  EXPECT_EQ(check.faults, 0);
  EXPECT_GT(check.checked, 2 * 90000 - 10);  // the reference in doubt almost never
}

// Any double: random bit patterns (the largest need every bit of 2/π that
// the reduction holds, the smallest are subnormal), and moderate values of
// both signs.
TEST(RoundedSineCosine, AnyDoubleAgainstQuadruplePrecision) {
  std::mt19937_64 random(20240611);
  sine_cosine_check check;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) check(x, drag::rounded_sin(x), drag::rounded_cos(x));
    const double moderate =
        std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 93);
    for (const double y : {moderate, -moderate})
      check(y, drag::rounded_sin(y), drag::rounded_cos(y));
  }
  EXPECT_EQ(check.faults, 0);
  EXPECT_GT(check.checked, 100000);
}

TEST(RoundedSineCosine, ZerosInfinitiesAndTheDoubleNearestAMultipleOfHalfPi) {
  EXPECT_TRUE(same_bits(drag::rounded_sin(0.0), extended{0.0}));
  EXPECT_TRUE(same_bits(drag::rounded_sin(-0.0), extended{-0.0}));
  EXPECT_TRUE(same_bits(drag::rounded_cos(-0.0), extended{1.0}));
  for (const double x : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    EXPECT_TRUE(extended_support::is_nan(drag::rounded_sin(x))) << x;
    EXPECT_TRUE(extended_support::is_nan(drag::rounded_cos(x))) << x;
  }
  // 6381956970095103·2^797 lies 4.7e-19 from a multiple of π/2, nearer than
  // any other double: the reduction loses 61 of its bits there.
  const double nearest_multiple = std::ldexp(6381956970095103.0, 797);
  sine_cosine_check check;
  check(nearest_multiple, drag::rounded_sin(nearest_multiple), drag::rounded_cos(nearest_multiple));
  EXPECT_EQ(check.checked, 2);
  EXPECT_EQ(check.faults, 0);
  EXPECT_NEAR(drag::to_double(drag::rounded_cos(nearest_multiple)), -4.6871659242546277e-19, 1e-33);
}

// The rounding step of every attempt, on numbers made to lie near the
// point halfway between two long doubles: 1 + 2^-63 and a fraction of a
// unit in the last place, in units of 2^-256 of the 256-bit number.
TEST(RoundedMathRounding, TellsTheNearestOnlyWhereTheErrorBoundAllows) {
  using drag::rounded_math_detail::nearest_of;
  const std::uint64_t top = 0x8000000000000001;       // 1 + 2^-63 with the exponent 1
  const std::uint64_t half = std::uint64_t{1} << 63;  // in limb 2
  using extended_support::power_of_two_times;
  const extended one_up = power_of_two_times(false, 0x8000000000000001, -63);
  const extended two_up = power_of_two_times(false, 0x8000000000000002, -63);
  const struct {
    std::array<std::uint64_t, 4> mant;
    long error_bits;
    extended nearest;
    bool certain;
    const char* why;
  } cases[] = {
      {{1u << 10, 0, half, top}, 7, two_up, true, "above the halfway point by more than the error"},
      {{~0ull - (1u << 10), ~0ull, half - 1, top},
       7,
       one_up,
       true,
       "below it by more than the error"},
      {{1u << 5, 0, half, top}, 7, two_up, false, "above it by less than the error"},
      {{0, 0, half, top}, 0, one_up, false, "on it (ties go nowhere: in doubt)"},
      {{0, 0, 0, top},
       190,
       one_up,
       true,
       "a long double exactly, the error just short of half a unit"},
      {{0, 0, 0, top}, 191, one_up, false, "the error half a unit: anything may be nearer"},
  };
  for (const auto& c : cases) {
    const auto a = nearest_of(c.mant, 1, c.error_bits, false);
    EXPECT_TRUE(same_bits(a.value, c.nearest)) << c.why << ": " << hex(a.value);
    EXPECT_EQ(a.certain, c.certain) << c.why;
  }
  // Rounded up into the next binade, negative.
  const auto carried = nearest_of({1, 0, half, ~0ull}, 1, 7, true);
  EXPECT_TRUE(same_bits(carried.value, extended{-2.0})) << hex(carried.value);
  // Among the subnormal numbers (below 2^-16382) fewer bits are kept: at
  // 2^-16391 nine fewer, so that 2^63 + 256 lies halfway between two of them
  // and a little more rounds up.
  const auto subnormal = nearest_of({1u << 10, 0, 0, half + 256}, -16390, 7, false);
  // (2^54 + 1)·2^-16445, a subnormal number: exponent field 0.
  EXPECT_TRUE(same_bits(subnormal.value, drag::extended_from_fields(false, 0, (1ull << 54) + 1)))
      << hex(subnormal.value);
  EXPECT_TRUE(subnormal.certain);
  EXPECT_TRUE(same_bits(nearest_of({0, 0, 0, half}, -16446, 7, false).value, extended{0.0}));
  EXPECT_TRUE(same_bits(nearest_of({0, 0, 0, half}, 16385, 7, false).value, extended{HUGE_VAL}));
}

TEST(Vacuum, IsTheParabolaOfTheExample) {
  const launch_values launch(0.1, 45, 10);
  const launch_state start(launch);
  const struct {
    drag::step_count k;
    const char* x;
    const char* y;
  } rows[] = {{0, "0", "0"},
              {1, "0.707107", "0.658106"},
              {7, "4.94975", "2.54874"},
              {13, "9.19239", "0.911382"},
              {15, "10.6066", "-0.418405"}};
  for (const auto& row : rows) {
    const drag::point p = drag::vacuum_at(start, row.k);
    EXPECT_EQ(six(p.x), row.x) << "k = " << row.k;
    EXPECT_EQ(six(p.y), row.y) << "k = " << row.k;
  }
}

TEST(QuadraticDragVerlet, StepsOfTheExample) {
  const launch_values launch(0.1, 45, 10);
  drag::quadratic_drag_verlet verlet{launch_state(launch)};
  const struct {
    const char* x;
    const char* y;
  } after[] = {{"0.7071", "0.609099"}, {"1.41419", "1.12019"}, {"2.12128", "1.53328"}};
  for (const auto& expected : after) {
    verlet.advance();
    EXPECT_EQ(six(verlet.Xv), expected.x);
    EXPECT_EQ(six(verlet.Yv), expected.y);
  }
  for (int j = 4; j <= 14; ++j) verlet.advance();
  EXPECT_EQ(six(verlet.Yv), "-0.390826");  // the point that ends drag-verlet's table
}

TEST(QuadraticDragVerlet, ZeroStepTurnsIntoNotANumber) {
  drag::quadratic_drag_verlet verlet{launch_state(launch_values(0, 45, 10))};
  verlet.advance();
  EXPECT_EQ(verlet.Xv, 0);
  EXPECT_EQ(verlet.Yv, 0);
  verlet.advance();
  EXPECT_TRUE(std::isnan(verlet.Xv));
  EXPECT_TRUE(std::isnan(verlet.Yv));
}

// The Verlet start, one launch-velocity step behind the launch point, puts
// the drag heights below the exact ones by about g·step·t/2 at time t: a
// first-order gap that halves with the step.
TEST(VerletStart, HeightFallsBehindByHalfGStepTime) {
  const double t = 1.0;
  for (const double step : {0.01, 0.005, 0.0025}) {
    const launch_state start(launch_values(step, 45, 10));
    drag::linear_drag_verlet linear(start);
    drag::quadratic_drag_verlet quadratic(start);
    const auto steps = static_cast<drag::step_count>(std::llround(t / step));
    for (drag::step_count j = 0; j < steps; ++j) {
      linear.advance();
      quadratic.advance();
    }
    const double expected_gap = drag::g * step * t / 2;
    const double exact_height = drag::linear_drag_exact(start).at(steps).y;
    EXPECT_NEAR(exact_height - linear.Yv2, expected_gap, expected_gap * 0.01) << step;
    // The quadratic force is weaker still at these speeds: n·V² against n·V.
    EXPECT_NEAR(drag::vacuum_at(start, steps).y - quadratic.Yv, expected_gap, expected_gap * 0.05)
        << step;
  }
}

// The first steps of both Verlet models and the vacuum points, from the
// formulas evaluated in quadruple precision with every stored quantity
// rounded to double. The launch velocity components, cos(Brad)·Vo and
// sin(Brad)·Vo, are each one formula: with the cosine and sine rounded to
// double before the product, the first two launches start with X_1, Y_1 and
// Vxv one unit in the last place off, and every value below differs.
TEST(LaunchVelocity, KeepsTheCosineAndSineInExtendedPrecision) {
  const struct { double step, Agrad, Vo; } launches[] = {{0.01, 15, 5}, {0.1, 5, 5}, {0.1, 45, 10}};
  for (const auto& l : launches) {
    SCOPED_TRACE(std::to_string(l.Vo) + " m/s, " + std::to_string(l.Agrad) + " degrees");
    const launch_values launch(l.step, l.Agrad, l.Vo);
    const launch_state start(launch);
    const quad c = quad_math::cos(launch.angle_radians());
    const quad s = quad_math::sin(launch.angle_radians());
    const double st = l.step;
    const quad n_over_m = quad{drag::table_constants.n} / drag::table_constants.m;
    auto rounded = [](quad v) { return static_cast<double>(v); };

    double X = 0, Y = 0, X2 = 0, Y2 = 0;
    double X_1 = rounded(-c * l.Vo * st), Y_1 = rounded(-s * l.Vo * st);
    double X2_1 = X_1, Y2_1 = Y_1;
    double Vxv = rounded(c * l.Vo), Vyv = rounded(s * l.Vo), Vxv2 = Vxv, Vyv2 = Vyv, V = l.Vo;
    drag::quadratic_drag_verlet quadratic(start);
    drag::linear_drag_verlet linear(start);
    for (int k = 1; k <= 3; ++k) {
      const double Xv = rounded(2 * quad{X} - X_1 - n_over_m * V * Vxv * st * st);
      const double Yv = rounded(2 * quad{Y} - Y_1 - (n_over_m * V * Vyv + drag::g) * st * st);
      Vxv = rounded((quad{Xv} - X_1) / (quad{st} + st));
      Vyv = rounded((quad{Yv} - Y_1) / (quad{st} + st));
      V = rounded(quad_math::sqrt(rounded(quad{Vxv} * Vxv + quad{Vyv} * Vyv)));
      X_1 = X, X = Xv, Y_1 = Y, Y = Yv;
      const double Xv2 = rounded(2 * quad{X2} - X2_1 - n_over_m * Vxv2 * st * st);
      const double Yv2 = rounded(2 * quad{Y2} - Y2_1 - (n_over_m * Vyv2 + drag::g) * st * st);
      Vxv2 = rounded((quad{Xv2} - X2_1) / (quad{st} + st));
      Vyv2 = rounded((quad{Yv2} - Y2_1) / (quad{st} + st));
      X2_1 = X2, X2 = Xv2, Y2_1 = Y2, Y2 = Yv2;

      quadratic.advance();
      linear.advance();
      EXPECT_EQ(quadratic.Xv, Xv) << "step " << k;
      EXPECT_EQ(quadratic.Yv, Yv) << "step " << k;
      EXPECT_EQ(linear.Xv2, Xv2) << "step " << k;
      EXPECT_EQ(linear.Yv2, Yv2) << "step " << k;
      const drag::point vacuum = drag::vacuum_at(start, k);
      EXPECT_EQ(vacuum.x, rounded(c * l.Vo * k * st)) << "k = " << k;
      EXPECT_EQ(vacuum.y, rounded(s * l.Vo * k * st - quad{1.0 * k} * 9.8 * st * k * st * 0.5))
          << "k = " << k;
    }
  }
}

TEST(LinearDragExact, ValuesOfTheExample) {
  const drag::linear_drag_exact exact{launch_state(launch_values(0.1, 45, 10))};
  const drag::point start = exact.at(0);
  EXPECT_EQ(start.x, 0);
  EXPECT_EQ(start.y, 0);
  EXPECT_FALSE(std::signbit(start.x));
  EXPECT_EQ(six(exact.at(2).x), "1.41421");
  EXPECT_EQ(six(exact.at(2).y), "1.21821");
  EXPECT_EQ(six(exact.at(6).x), "4.24263");
  EXPECT_EQ(six(exact.at(6).y), "2.47863");
  EXPECT_EQ(six(exact.at(14).y), "0.295464");
}

// Against the closed form evaluated independently in long double from its
// textbook expression: the two terms of about 1e6·t cancel, so this catches
// an exponential rounded to double before the subtraction.
TEST(LinearDragExact, KeepsItsDigitsThroughTheCancellation) {
  const launch_state start(launch_values(1e-3, 60, 25));
  const drag::linear_drag_exact exact(start);
  const long double k_over_m = 1.0L / drag::table_constants.n;  // m/n with m = 1
  for (drag::step_count k : {100, 1234, 4321}) {
    const long double t = k * 1e-3L;
    const long double e = std::exp(-drag::table_constants.n * t);
    const long double vy =
        static_cast<long double>(extended_support::to_quad(start.sin_Brad)) * start.Vo;
    const long double y = k_over_m * (k_over_m * drag::g + vy) * (1 - e) - k_over_m * drag::g * t;
    EXPECT_NEAR(exact.at(k).y, static_cast<double>(y), 1e-7 * std::fabs(static_cast<double>(y)))
        << "k = " << k;
  }
}

// The closed form takes its exponential the quick way where it can, and
// multiplies rather than divides by a mass that is a power of two: its
// points are still those of the formula written out plainly, with the
// library's exponential, bit for bit. Masses of both kinds, drags from the
// tables' to a football's, rows across whole flights.
TEST(LinearDragExact, IsTheFormulaWrittenOutBitForBit) {
  using drag::g;
  std::mt19937_64 random(31);
  long differ = 0;
  for (const double m : {1.0, 0.5, 0.125, 4.0, 0.43, 3.0, 1e-3}) {
    for (const double n : {0.00001, 0.0057, 1e-9}) {
      for (int launch = 0; launch < 20; ++launch) {
        const double speed = std::ldexp(1.0, static_cast<int>(random() % 12)) + launch;
        const double step = std::ldexp(1.0, -static_cast<int>(random() % 24)) * 1.3;
        const launch_state s(launch_values(step, static_cast<double>(random() % 90), speed));
        const drag::linear_drag_exact exact(s, {m, n});
        const extended m_n = extended{m} / n;
        const double Vxt = drag::to_double(s.cos_Brad * s.Vo);
        const double Vyt = drag::to_double(s.sin_Brad * s.Vo);
        const double A = drag::to_double(m_n * Vxt), B = drag::to_double(m_n * (m_n * g + Vyt));
        for (int row = 0; row < 20000; ++row) {
          const double t = static_cast<double>(random() % (1u << (row % 28)));
          const extended e = drag::library_exp(drag::to_double(-extended{n} * t * s.step / m));
          const double x = drag::to_double((1 - e) * A + drag::Xo);
          const double y = drag::to_double((1 - e) * B + drag::Yo - extended{t} * g * s.step * m_n);
          const drag::point p = exact.at(static_cast<drag::step_count>(t));
          if ((!same_bits(extended{p.x}, extended{x}) || !same_bits(extended{p.y}, extended{y})) &&
              ++differ <= 5)
            ADD_FAILURE() << "m " << m << ", n " << n << ", step " << s.step << ", row " << t
                          << ": " << p.x << " " << p.y << ", written out " << x << " " << y;
        }
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(LinearDragVerlet, StepsOfTheExample) {
  drag::linear_drag_verlet verlet{launch_state(launch_values(0.1, 45, 10))};
  verlet.advance();
  EXPECT_EQ(six(verlet.Xv2), "0.707107");
  EXPECT_EQ(six(verlet.Yv2), "0.609106");
  verlet.advance();
  EXPECT_EQ(six(verlet.Xv2), "1.41421");
  EXPECT_EQ(six(verlet.Yv2), "1.12021");
}

// 2^f − 1, the x87 unit's f2xm1 correctly rounded, against quadruple
// precision (e^(f·ln 2) − 1), with the quick path and the wide ones each
// checked: f at the closed form's scale (|f| below 0.03), anywhere in
// [−1, 1], and tiny.
TEST(RoundedExp2m1, AgainstQuadruplePrecision) {
  using drag::rounded_math_detail::exp2m1_attempt;
  std::mt19937_64 random(20261101);
  long checked = 0, faults = 0, quick_in_doubt = 0;
  for (int i = 0; i < 100000; ++i) {
    const int scale = i % 3 == 0 ? -6 : i % 3 == 1 ? 0 : -static_cast<int>(random() % 66);
    const auto significand = random() | (std::uint64_t{1} << 63);
    const int exponent = scale - 64 - static_cast<int>(random() % 2);
    const extended f =
        extended_support::power_of_two_times(random() % 2 != 0, significand, exponent);
    if (!(extended_support::to_quad(f) <= 1 && extended_support::to_quad(f) >= -1)) continue;
    extended expected;
    if (!nearest_of_reference(quad_math::expm1(extended_support::to_quad(f) * quad_math::ln2),
                              expected))
      continue;
    ++checked;
    bool fault = !same_bits(drag::rounded_exp2m1(f), expected);
    const auto quick = exp2m1_attempt(f, 2);
    if (quick.certain) {
      fault = fault || !same_bits(quick.value, expected);
    } else {
      ++quick_in_doubt;
    }
    for (const unsigned limbs : {4u, 8u}) {
      const auto a = exp2m1_attempt(f, limbs);
      fault = fault || !a.certain || !same_bits(a.value, expected);
    }
    if (fault && ++faults <= 5)
      ADD_FAILURE() << "2^f - 1 at f = " << hex(f) << ": " << hex(drag::rounded_exp2m1(f))
                    << ", the nearest is " << hex(expected);
  }
  EXPECT_EQ(faults, 0);
  EXPECT_GT(checked, 95000);
  EXPECT_EQ(quick_in_doubt, 0);  // about once in 10^16
}

TEST(RoundedExp2m1, ZerosInfinitiesAndNotANumbers) {
  EXPECT_TRUE(same_bits(drag::rounded_exp2m1(extended{0.0}), extended{0.0}));
  EXPECT_TRUE(same_bits(drag::rounded_exp2m1(extended{-0.0}), extended{-0.0}));
  EXPECT_TRUE(same_bits(drag::rounded_exp2m1(extended{-HUGE_VAL}), extended{-1.0}));
  EXPECT_TRUE(same_bits(drag::rounded_exp2m1(extended{HUGE_VAL}), extended{HUGE_VAL}));
  EXPECT_TRUE(extended_support::is_nan(drag::rounded_exp2m1(extended{std::nan("")})));
  // Exactly: 2^1 − 1 and 2^−1 − 1.
  EXPECT_TRUE(same_bits(drag::rounded_exp2m1(extended{1.0}), extended{1.0}));
  EXPECT_TRUE(same_bits(drag::rounded_exp2m1(extended{-1.0}), extended{-0.5}));
}

// The closed form's arguments, −n/m·t: from the scale of a few seconds'
// flight (|x| below 0.015) to the longest flights (x past −2), and a
// spread of others.
double closed_form_argument(std::mt19937_64& random, int i) {
  const double unit = std::ldexp(static_cast<double>(random() >> 11), -53);
  switch (i % 4) {
    case 0:
      return -unit * 0.015;
    case 1:
      return -unit * std::ldexp(1.0, -static_cast<int>(random() % 60));
    case 2:
      return -unit * 3;
    default:
      return (unit * 2 - 1) * 40;
  }
}

// Wherever it is computed, the exponential is within a unit in the last
// place of the true value (it is glibc's expl, or that computation redone).
// MinGW-w64's expl, which the Windows build takes, is not past −1 (e^−2.7447
// is more than a unit off): there only the closed form's usual arguments,
// |x| up to 0.015, are checked.
TEST(LibraryExp, WithinAUnitOfTheTrueValue) {
  std::mt19937_64 random(7);
  long off = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = closed_form_argument(random, i);
#ifdef _WIN32
    if (std::fabs(x) > 0.015) continue;
#endif
    const quad exact = quad_math::exp(quad{x});
    const quad got = extended_support::to_quad(drag::library_exp(x));
    const quad unit = quad_math::ldexp(quad_math::fabs(exact), -63);
    if (!(quad_math::fabs(got - exact) < unit) && ++off <= 5)
      ADD_FAILURE() << "e^" << x << ": " << hex(drag::library_exp(x));
  }
  EXPECT_EQ(off, 0);
  EXPECT_TRUE(same_bits(drag::library_exp(0.0), extended{1.0}));
  EXPECT_TRUE(same_bits(drag::library_exp(-HUGE_VAL), extended{0.0}));
  EXPECT_TRUE(same_bits(drag::library_exp(HUGE_VAL), extended{HUGE_VAL}));
  EXPECT_TRUE(same_bits(drag::library_exp(12000), extended{HUGE_VAL}));
  EXPECT_TRUE(same_bits(drag::library_exp(-12000), extended{0.0}));
}

// The quick way to the closed form's exponential is library_exp's result,
// bit for bit, wherever it gives one, and gives one nearly always. Drawn:
// magnitudes spread evenly over the binades of its range, each sign, and
// the arguments of tables, −n/m·k·step, at a spread of steps and rows.
TEST(LibraryExp, TheQuickWayIsTheLibrarysOwnResult) {
  std::mt19937_64 random(29);
  long in_range = 0, answered = 0, differ = 0;
  for (long i = 0; i < 2000000; ++i) {
    const double unit = std::ldexp(static_cast<double>(random() >> 11), -53);
    double x;
    if (i % 2 == 0) {
      x = std::ldexp(1 + unit, -11 - static_cast<int>(random() % 50)) * (random() % 2 ? 1 : -1);
    } else {
      const double step = std::ldexp(1 + unit, -static_cast<int>(random() % 30) - 3);
      const double rows = static_cast<double>(random() % 100000000);
      x = drag::to_double(-extended{drag::table_constants.n} * rows * step /
                          drag::table_constants.m);
    }
    if (!(std::fabs(x) >= 0x1p-60 && std::fabs(x) <= 0x1p-10)) continue;
    ++in_range;
    extended e;
    if (!drag::library_exp_near_zero(x, e)) continue;
    ++answered;
    if (!same_bits(e, drag::library_exp(x)) && ++differ <= 5)
      ADD_FAILURE() << "e^" << std::hexfloat << x << ": " << hex(e) << ", the library "
                    << hex(drag::library_exp(x));
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(answered, in_range * 95 / 100);
  std::printf("the quick way answered %ld of %ld\n", answered, in_range);
  // Outside its range it leaves the library to answer.
  for (const double x :
       {0.0, -0.0, 0x1p-61, -0x1.0000000000001p-10, 0.5, -40.0, HUGE_VAL, std::nan("")}) {
    extended e;
    EXPECT_FALSE(drag::library_exp_near_zero(x, e)) << x;
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__)
// The x87 unit's own f2xm1, on an extended number of either kind.
extended hardware_f2xm1(const extended& f) {
  const drag::extended_fields p = drag::fields_of(f);
  const auto sign_and_field = static_cast<std::uint16_t>((p.negative ? 0x8000 : 0) | p.field);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &p.significand, 8);
  std::memcpy(bytes + 8, &sign_and_field, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  long double result;
  asm("f2xm1" : "=t"(result) : "0"(x));
  std::memcpy(bytes, &result, sizeof result);
  std::uint64_t significand;
  std::uint16_t out;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&out, bytes + 8, 2);
  return drag::extended_from_fields((out & 0x8000) != 0, out & 0x7FFFu, significand);
}

long double as_long_double(const extended& v) {
  return static_cast<long double>(extended_support::to_quad(v));
}

// With the x87 unit's f2xm1, the computation is glibc's expl bit for bit
// (in the portable arithmetic too, where the build asks for it): the
// steps are the library's. With f2xm1 correctly rounded, as it is where
// there is no x87 unit, it differs from expl only where this processor's
// f2xm1 is not the nearest and that moves 1 + (2^f − 1): 3 arguments in
// 10,000 at the closed form's scale on the processor this was measured on.
TEST(LibraryExp, IsGlibcsExplWithTheX87UnitsF2xm1) {
  std::mt19937_64 random(11);
  long same_steps_differ = 0, rounded_differ = 0;
  const int count = 400000;
  for (int i = 0; i < count; ++i) {
    const double x = closed_form_argument(random, i);
    const long double expected = std::exp(static_cast<long double>(x));
    const long double steps = as_long_double(drag::x86_library_exp(x, hardware_f2xm1));
    if (std::memcmp(&expected, &steps, 10) != 0 && ++same_steps_differ <= 5)
      ADD_FAILURE() << "e^" << std::hexfloat << x << ": expl " << expected << ", the steps "
                    << steps;
    const long double rounded = as_long_double(drag::x86_library_exp(x, drag::rounded_exp2m1));
    if (std::memcmp(&expected, &rounded, 10) != 0) ++rounded_differ;
  }
  EXPECT_EQ(same_steps_differ, 0);
  EXPECT_LT(rounded_differ, count / 100) << "with f2xm1 correctly rounded";
  std::printf("with f2xm1 correctly rounded: %ld of %d differ from expl\n", rounded_differ, count);
}
#endif

}  // namespace
