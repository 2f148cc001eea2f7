// Launch values and motion models against known values and known physics.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "linear_drag.h"
#include "physics/launch.h"
#include "physics/motion.h"
#include "physics/rounded_math.h"
#include "table/general_format.h"

namespace {

using drag::launch_state;
using drag::launch_values;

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

// The long double nearest to a quadruple-precision value that lies within
// 2^-100 of itself of the true one (libquadmath's functions are good to a
// unit or two of their 113 bits); false where that leaves it in doubt.
bool nearest_long_double(__float128 q, long double& nearest) {
  const __float128 margin = static_cast<__float128>(0x1p-100L);
  nearest = static_cast<long double>(q * (1 - margin));
  return nearest == static_cast<long double>(q * (1 + margin));
}

// The same long double, bit for bit (the sign of a zero included).
bool same_bits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

std::string hex(long double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%La", v);
  return text;
}

// Checks sin and cos of x against quadruple precision and the attempts at
// 256 and 512 bits against each other; counts what it could check and
// names the first few faults.
struct sine_cosine_check {
  long checked = 0;
  long faults = 0;

  void operator()(double x, long double sine, long double cosine) {
    using drag::rounded_math_detail::cos_attempt;
    using drag::rounded_math_detail::sin_attempt;
    const struct {
      const char* name;
      long double value;
      __float128 reference;
      drag::rounded_math_detail::attempt (*attempt)(double, unsigned);
    } functions[] = {{"sin", sine, sinq(x), sin_attempt}, {"cos", cosine, cosq(x), cos_attempt}};
    for (const auto& f : functions) {
      long double expected;
      if (!nearest_long_double(f.reference, expected)) continue;
      ++checked;
      bool fault = !same_bits(f.value, expected);
      for (const unsigned limbs : {4u, 8u}) {
        const auto a = f.attempt(x, limbs);
        fault = fault || !a.certain || !same_bits(a.value, expected);
      }
      if (fault && ++faults <= 5)
        ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") gives " << hex(f.value)
                      << ", the nearest long double is " << hex(expected);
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
  EXPECT_TRUE(same_bits(drag::rounded_sin(0.0), 0.0L));
  EXPECT_TRUE(same_bits(drag::rounded_sin(-0.0), -0.0L));
  EXPECT_TRUE(same_bits(drag::rounded_cos(-0.0), 1.0L));
  for (const double x : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    EXPECT_TRUE(std::isnan(drag::rounded_sin(x))) << x;
    EXPECT_TRUE(std::isnan(drag::rounded_cos(x))) << x;
  }
  // 6381956970095103·2^797 lies 4.7e-19 from a multiple of π/2, nearer than
  // any other double: the reduction loses 61 of its bits there.
  const double nearest_multiple = std::ldexp(6381956970095103.0, 797);
  sine_cosine_check check;
  check(nearest_multiple, drag::rounded_sin(nearest_multiple), drag::rounded_cos(nearest_multiple));
  EXPECT_EQ(check.checked, 2);
  EXPECT_EQ(check.faults, 0);
  EXPECT_NEAR(static_cast<double>(drag::rounded_cos(nearest_multiple)), -4.6871659242546277e-19,
              1e-33);
}

// The rounding step of every attempt, on numbers made to lie near the
// point halfway between two long doubles: 1 + 2^-63 and a fraction of a
// unit in the last place, in units of 2^-256 of the 256-bit number.
TEST(RoundedMathRounding, TellsTheNearestOnlyWhereTheErrorBoundAllows) {
  using drag::rounded_math_detail::nearest_of;
  const std::uint64_t top = 0x8000000000000001;       // 1 + 2^-63 with the exponent 1
  const std::uint64_t half = std::uint64_t{1} << 63;  // in limb 2
  const long double one_up = 1 + std::ldexp(1.0L, -63);
  const long double two_up = 1 + std::ldexp(1.0L, -62);
  const struct {
    std::array<std::uint64_t, 4> mant;
    long error_bits;
    long double nearest;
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
  EXPECT_TRUE(same_bits(carried.value, -2.0L)) << hex(carried.value);
  // Among the subnormal numbers (below 2^-16382) fewer bits are kept: at
  // 2^-16391 nine fewer, so that 2^63 + 256 lies halfway between two of them
  // and a little more rounds up.
  const auto subnormal = nearest_of({1u << 10, 0, 0, half + 256}, -16390, 7, false);
  EXPECT_TRUE(
      same_bits(subnormal.value, std::ldexp(static_cast<long double>((1ull << 54) + 1), -16445)))
      << hex(subnormal.value);
  EXPECT_TRUE(subnormal.certain);
  EXPECT_TRUE(same_bits(nearest_of({0, 0, 0, half}, -16446, 7, false).value, 0.0L));
  EXPECT_TRUE(std::isinf(nearest_of({0, 0, 0, half}, 16385, 7, false).value));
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
  using quad = __float128;
  const struct { double step, Agrad, Vo; } launches[] = {{0.01, 15, 5}, {0.1, 5, 5}, {0.1, 45, 10}};
  for (const auto& l : launches) {
    SCOPED_TRACE(std::to_string(l.Vo) + " m/s, " + std::to_string(l.Agrad) + " degrees");
    const launch_values launch(l.step, l.Agrad, l.Vo);
    const launch_state start(launch);
    const quad c = cosq(launch.angle_radians());
    const quad s = sinq(launch.angle_radians());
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
      V = rounded(sqrtq(rounded(quad{Vxv} * Vxv + quad{Vyv} * Vyv)));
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
    const long double vy = static_cast<long double>(start.sin_Brad) * start.Vo;
    const long double y = k_over_m * (k_over_m * drag::g + vy) * (1 - e) - k_over_m * drag::g * t;
    EXPECT_NEAR(exact.at(k).y, static_cast<double>(y), 1e-7 * std::fabs(static_cast<double>(y)))
        << "k = " << k;
  }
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

}  // namespace
