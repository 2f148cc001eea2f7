// drag-tables study: its errors against the models and the closed form
// evaluated here, the order it observes, its default steps, its command
// line, and other drag and mass.
#include "study.h"
#include "extended_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "linear_drag.h"
#include "options.h"
#include "physics/motion.h"
#include "run_program.h"
#include "study_program.h"

namespace {

using drag::point;
using drag::step_count;
using namespace drag::study;

// A value as printf's "%.6g" writes it, read back by strtod: the tables'
// six digits, without the project's own formatter.
double printf_six(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", v);
  return std::strtod(text, nullptr);
}

// Where the samples (one per step, the launch point first) cross y = 0,
// by bisection on the parabola through the first point below and the two
// before it.
double sampled_range(const std::vector<point>& samples) {
  std::size_t c = 1;
  while (samples[c].y >= 0) ++c;
  const point a = samples[c - 2], b = samples[c - 1], z = samples[c];
  // Lagrange's parabola with nodes -1, 0, 1 at a, b, z.
  auto along = [](double u, double fa, double fb, double fz) {
    return fa * u * (u - 1) / 2 + fb * (1 - u * u) + fz * u * (u + 1) / 2;
  };
  double low = 0, high = 1;
  for (int i = 0; i < 200; ++i) {
    const double mid = (low + high) / 2;
    (along(mid, a.y, b.y, z.y) >= 0 ? low : high) = mid;
  }
  return along(low, a.x, b.x, z.x);
}

struct direct_errors {
  double height = 0;
  double height_printed = 0;
  step_count steps = 0;
  double range = 0;
};

// The errors from the samples of a run and of its reference; the
// reference's sample stride·k is at the time of the run's sample k.
direct_errors errors_of(const std::vector<point>& run, const std::vector<point>& reference,
                        std::size_t stride) {
  direct_errors e;
  for (std::size_t k = 1; reference[stride * k].y >= 0; ++k) {
    const double d = run[k].y - reference[stride * k].y;
    if (std::fabs(d) > std::fabs(e.height)) e.height = d;
    const double printed = printf_six(run[k].y) - printf_six(reference[stride * k].y);
    if (std::fabs(printed) > std::fabs(e.height_printed)) e.height_printed = printed;
  }
  while (run[static_cast<std::size_t>(e.steps)].y >= 0) ++e.steps;
  e.range = sampled_range(run) - sampled_range(reference);
  return e;
}

point position_of(const drag::linear_drag_verlet& v) { return {v.Xv2, v.Yv2}; }
point position_of(const drag::quadratic_drag_verlet& v) { return {v.Xv, v.Yv}; }

// The launch point and the model's points after each of its steps.
template <class Model>
std::vector<point> samples_of(Model model, std::size_t count) {
  std::vector<point> samples{{0, 0}};
  for (std::size_t k = 1; k < count; ++k) {
    model.advance();
    samples.push_back(position_of(model));
  }
  return samples;
}

TEST(StudyStep, LinearDragIsMeasuredAgainstTheClosedForm) {
  const double step = 0.05;
  const drag::launch_state s(drag::launch_values(step, 45, 10));
  const std::vector<point> run = samples_of(drag::linear_drag_verlet(s), 60);
  const drag::linear_drag_exact exact(s);
  std::vector<point> reference;
  for (step_count k = 0; k < 60; ++k) reference.push_back(exact.at(k));
  const direct_errors expected = errors_of(run, reference, 1);

  const step_errors e = study_step({drag_law::linear, start::table, 10, 45}, step);
  EXPECT_EQ(e.step, step);
  EXPECT_EQ(e.height, expected.height);
  EXPECT_EQ(e.height_six, expected.height_printed);
  EXPECT_EQ(e.steps, expected.steps);
  EXPECT_NEAR(e.range, expected.range, 1e-12);
  // The start puts the height g·h·t/2 behind: at the last point in flight,
  // about 0.35 m.
  EXPECT_NEAR(e.height, -drag::g * step * 1.4 / 2, 0.02);

  // The reference's range against the closed form's own landing, found by
  // bisection in time with 1 − e^(−a) as −expm1(−a), which does not cancel.
  const long double mn = drag::table_constants.m / drag::table_constants.n;
  const auto product = [](const drag::extended& v) {
    return static_cast<long double>(extended_support::to_quad(v));
  };
  const long double Vx = product(s.cos_Brad * s.Vo), Vy = product(s.sin_Brad * s.Vo);
  auto drop = [&](long double t) { return -std::expm1(-t / mn); };
  auto height = [&](long double t) {
    return mn * (mn * drag::g + Vy) * drop(t) - mn * drag::g * t;
  };
  long double low = 1, high = 2;
  for (int i = 0; i < 100; ++i) (height((low + high) / 2) >= 0 ? low : high) = (low + high) / 2;
  EXPECT_NEAR(e.reference_range, static_cast<double>(mn * Vx * drop(low)), 1e-7);
}

TEST(StudyStep, QuadraticDragIsMeasuredAgainstTheRunAtHalfTheStep) {
  const double step = 0.04;
  const std::vector<point> run = samples_of(
      drag::quadratic_drag_verlet(drag::launch_state(drag::launch_values(step, 60, 30))), 160);
  const std::vector<point> fine = samples_of(
      drag::quadratic_drag_verlet(drag::launch_state(drag::launch_values(step / 2, 60, 30))), 320);
  const direct_errors expected = errors_of(run, fine, 2);

  const step_errors e = study_step({drag_law::quadratic, start::table, 30, 60}, step);
  EXPECT_EQ(e.height, expected.height);
  EXPECT_EQ(e.height_six, expected.height_printed);
  EXPECT_EQ(e.steps, expected.steps);
  EXPECT_NEAR(e.range, expected.range, 1e-11);
  EXPECT_NEAR(e.reference_range, sampled_range(fine), 1e-11);
}

TEST(StudyStep, TheSecondOrderStartLeavesAThousandthOfTheTablesError) {
  for (const drag_law law : {drag_law::linear, drag_law::quadratic}) {
    SCOPED_TRACE(law == drag_law::linear ? "linear" : "quadratic");
    const step_errors table = study_step({law, start::table, 10, 45}, 0.01);
    const step_errors mended = study_step({law, start::second_order, 10, 45}, 0.01);
    EXPECT_GT(std::fabs(table.height), 1000 * std::fabs(mended.height));
    EXPECT_GT(std::fabs(table.range), 1000 * std::fabs(mended.range));
    EXPECT_NE(mended.height, 0);
  }
}

// What the second-order start leaves: each step's drag takes the velocity
// of one step before, so that the drag acceleration −(n/m)·F(v), F = v for
// linear drag and V·v for quadratic, is off by (n/m)·h·dF/dt, and the
// position by δ(t) = (n/m)·h·(∫₀ᵗ F du − t·F(0)). Against the run at half
// the step, whose own lag is half as large, half of that. The range is off
// by δx plus the height's δy over the descent's slope. F is taken along
// the vacuum flight: the drag changes it by less than 0.1%.
TEST(StudyStep, TheSecondOrderStartLeavesTheDragsLagOfOneStep) {
  const struct {
    drag_law law;
    double Vo, Agrad, step;
  } cases[] = {
      {drag_law::linear, 10, 45, 0.01},
      {drag_law::quadratic, 10, 45, 0.01},
      {drag_law::linear, 50, 70, 0.02},
      {drag_law::quadratic, 50, 70, 0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.law == drag_law::linear ? "linear " : "quadratic ")
                                    << c.Vo << " m/s " << c.Agrad << " degrees");
    const launch l{c.law, start::second_order, c.Vo, c.Agrad};
    const double T = vacuum_flight_time(l);
    const drag::launch_state s(drag::launch_values(c.step, c.Agrad, c.Vo));
    const double vx = drag::to_double(s.cos_Brad * s.Vo);
    const double vy0 = drag::to_double(s.sin_Brad * s.Vo);
    auto F = [&](double u, double v) {
      const double vy = vy0 - drag::g * u;
      return c.law == drag_law::linear ? v : std::hypot(vx, vy) * v;
    };
    // Simpson's rule over the flight.
    const int parts = 1000;
    double integral_x = 0, integral_y = 0;
    for (int i = 0; i <= parts; ++i) {
      const double u = T * i / parts;
      const double weight = (i == 0 || i == parts ? 1 : i % 2 == 1 ? 4 : 2) * T / parts / 3;
      integral_x += weight * F(u, vx);
      integral_y += weight * F(u, vy0 - drag::g * u);
    }
    const double share = c.law == drag_law::linear ? 1 : 0.5;
    const double lag = share * drag::table_constants.n / drag::table_constants.m * c.step;
    const double dx = lag * (integral_x - T * F(0, vx));
    const double dy = lag * (integral_y - T * F(0, vy0));
    const double descent_slope = -(vy0 - drag::g * T) / vx;

    const step_errors e = study_step(l, c.step);
    EXPECT_NEAR(e.height, dy, 0.03 * std::fabs(dy));
    EXPECT_NEAR(e.range, dx + dy / descent_slope, 0.03 * std::fabs(dx + dy / descent_slope));
  }
}

// The order each model shows with each start, on launches of different
// shapes and sizes: the drag's lag of one step keeps it at 1 whatever the
// start.
TEST(Study, ObservedOrderIsOneForBothModelsAndBothStarts) {
  const struct {
    drag_law law;
    start from;
    double Vo, Agrad;
  } cases[] = {
      {drag_law::linear, start::table, 10, 45},
      {drag_law::linear, start::second_order, 10, 45},
      {drag_law::quadratic, start::table, 10, 45},
      {drag_law::quadratic, start::second_order, 10, 45},
      {drag_law::linear, start::second_order, 300, 45},  // drag of a tenth of g
      {drag_law::quadratic, start::table, 300, 45},
      {drag_law::quadratic, start::second_order, 50, 70},
      {drag_law::linear, start::table, 30, 20},
  };
  for (const auto& c : cases) {
    const launch l{c.law, c.from, c.Vo, c.Agrad};
    SCOPED_TRACE(testing::Message() << (c.law == drag_law::linear ? "linear " : "quadratic ")
                                    << (c.from == start::table ? "table " : "second-order ") << c.Vo
                                    << " m/s " << c.Agrad << " degrees");
    options o;
    o.what = l;
    for (int i = 0; i < 6; ++i) o.steps.push_back(std::ldexp(vacuum_flight_time(l) / 20, -i));
    std::vector<double> steps, heights, ranges;
    for (const step_errors& e : run_study(o, [](double) {}, {})) {
      steps.push_back(e.step);
      heights.push_back(e.height);
      ranges.push_back(e.range);
    }
    for (const order_fit& fit : {fit_order(steps, heights), fit_order(steps, ranges)}) {
      ASSERT_TRUE(fit.found);
      EXPECT_EQ(fit.whole_order, 1);
      EXPECT_GE(fit.order, 0.9);
      EXPECT_LE(fit.order, 1.1);
      EXPECT_GE(fit.last - fit.first, 3u) << "a run of four steps at least";
    }
  }
}

TEST(FitOrder, TakesTheLongestRunThatFollowsOnePower) {
  const std::vector<double> steps = {1, 0.5, 0.25, 0.125, 0.0625, 0.03125};
  const struct {
    const char* why;
    std::vector<double> errors;
    bool found;
    int whole_order;
    std::size_t first, last;
    double order;
  } cases[] = {
      {"order 1 throughout", {3, 1.5, 0.75, 0.375, 0.1875, 0.09375}, true, 1, 0, 5, 1},
      {"order 2, the signs mixed", {-4, 1, -0.25, 0.0625, 0.015625, 0.00390625}, true, 2, 0, 5, 2},
      {"order 1 until rounding makes it grow", {3, 1.5, 0.75, 0.375, 0.5, 2}, true, 1, 0, 3, 1},
      {"a start off the asymptote", {9, 1.6, 0.8, 0.4, 0.2, 0.1}, true, 1, 1, 5, 1},
      {"a zero breaks the run", {4, 2, 0, 4, 2, 1}, true, 1, 3, 5, 1},
      {"25% off breaks the run", {8, 4, 2, 1, 0.4, 0.2}, true, 1, 0, 3, 1},
      {"9% off still counts", {1, 0.55, 0.3, 0.16, 0.085, 0.045}, true, 1, 0, 5, 0.8959},
      {"no two steps follow a power", {1, 1, 1, 1, 1, 1}, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const order_fit fit = fit_order(steps, c.errors);
    EXPECT_EQ(fit.found, c.found);
    if (!c.found) continue;
    EXPECT_EQ(fit.whole_order, c.whole_order);
    EXPECT_EQ(fit.first, c.first);
    EXPECT_EQ(fit.last, c.last);
    EXPECT_NEAR(fit.order, c.order, 1e-3);
  }
}

TEST(Study, DefaultStepsHalveATenthOfTheFlight) {
  options o;
  o.what = {drag_law::linear, start::table, 10, 45};
  o.seconds = 1e-9;  // too little for more than the fewest steps
  double expected = 0;
  std::uint64_t heard = 0;
  const std::vector<step_errors> errors = run_study(
      o, [&](double steps) { expected = steps; }, [&](std::uint64_t steps) { heard += steps; });
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0].step, 0.1 * vacuum_flight_time(o.what));
  for (std::size_t i = 1; i < errors.size(); ++i) EXPECT_EQ(errors[i].step, errors[i - 1].step / 2);
  // Every integration step is heard of, and about as many were expected.
  std::uint64_t steps = 0;
  for (const step_errors& e : errors) steps += static_cast<std::uint64_t>(e.steps);
  EXPECT_GE(heard, steps);
  EXPECT_NEAR(static_cast<double>(heard), expected, 0.1 * expected);
}

TEST(Options, ReadTheLaunchAndEveryOption) {
  options o;
  ASSERT_EQ(parse_arguments(
                {"--model=quadratic", "--start", "second-order", "--steps", "0.001,0.01,1e-4,0.01",
                 "--seconds=2.5", "--tsv", "--plot", "study.png", "300", "45.5"},
                o),
            "");
  EXPECT_EQ(o.what.law, drag_law::quadratic);
  EXPECT_EQ(o.what.from, start::second_order);
  EXPECT_EQ(o.steps, (std::vector<double>{0.01, 0.001, 1e-4}));  // largest first, once each
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_TRUE(o.tsv);
  EXPECT_EQ(o.plot, "study.png");
  EXPECT_EQ(o.what.Vo, 300);
  EXPECT_EQ(o.what.Agrad, 45.5);
  // A negative number is the launch's, not an option.
  ASSERT_EQ(parse_arguments({"-10", "45"}, o), "");
  EXPECT_EQ(o.what.Vo, -10);
}

TEST(Options, WrongOnesAreNamed) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--frob", "10", "45"}, "unknown option --frob"},
      {{"--model", "cubic", "10", "45"}, "--model cubic: say linear or quadratic"},
      // Named as typed: --name=VALUE stays so.
      {{"--start=nowhere", "10", "45"}, "--start=nowhere: say table or second-order"},
      {{"--model", "linear", "--model=quadratic", "10", "45"}, "--model is given twice"},
      {{"10", "45", "--steps"}, "--steps needs a value"},
      {{"--steps", "0.1,x", "10", "45"}, "'x' is not a number"},
      {{"--steps", "0,01", "10", "45"}, "longer than 0 s, not 0 (steps are apart by commas"},
      {{"--steps", "-0.01", "10", "45"}, "longer than 0 s, not -0.01"},
      {{"--seconds", "0", "10", "45"}, "--seconds 0: say how many seconds"},
      {{"--seconds", "inf", "10", "45"}, "--seconds inf"},
      {{"--plot", "study.jpg", "10", "45"}, "name the picture FILE.png"},
      {{}, "give the launch speed Vo"},
      {{"10"}, "give the angle in degrees after the speed 10"},
      {{"10", "45", "0.1"}, "too many numbers"},
      {{"10,5", "45"}, "the launch speed '10,5' is not a number (write decimals with a point"},
      {{"10", "nan"}, "the angle 'nan' is not a number"},
  };
  for (const auto& c : cases) {
    options o;
    EXPECT_NE(parse_arguments(c.arguments, o).find(c.says), std::string::npos)
        << parse_arguments(c.arguments, o);
  }
}

TEST(Options, ALaunchThatNeverLeavesTheGroundOrAStepThatDoesNotFitIsRefused) {
  const struct {
    double Vo, Agrad;
    std::vector<double> steps;
    const char* says;
  } cases[] = {
      {10, 0, {}, "never leaves the ground (vacuum flight time 0 s)"},
      {-10, 45, {}, "never leaves the ground (vacuum flight time -1.44307 s)"},
      {10, -45, {}, "never leaves the ground"},
      {0, 45, {}, "never leaves the ground"},
      {10, 45, {0.5}, "0.5 s is longer than a quarter of the flight (1.44307 s in vacuum)"},
      {10, 45, {1e-18}, "1e-18 s is too short"},
  };
  for (const auto& c : cases) {
    options o;
    o.what = {drag_law::linear, start::table, c.Vo, c.Agrad};
    o.steps = c.steps;
    EXPECT_NE(check_flight(o).find(c.says), std::string::npos) << check_flight(o);
  }
  options fits;
  fits.what = {drag_law::linear, start::table, 10, 45};
  fits.steps = {0.3};
  EXPECT_EQ(check_flight(fits), "");
}

// With a drag of a thousand times the tables' own, a football's, the
// study measures the same models built with it: the linear-drag errors
// against its closed form at that drag, the start error still g·h·t/2.
TEST(StudyStep, OtherDragAndMassAreTheModelsOwn) {
  const drag::drag_constants football{0.43, 0.0057};
  const double step = 0.02;
  const drag::launch_state s(drag::launch_values(step, 45, 10));
  const std::vector<point> run = samples_of(drag::linear_drag_verlet(s, football), 80);
  const drag::linear_drag_exact exact(s, football);
  std::vector<point> reference;
  for (step_count k = 0; k < 80; ++k) reference.push_back(exact.at(k));
  const direct_errors expected = errors_of(run, reference, 1);
  launch l{drag_law::linear, start::table, 10, 45};
  l.air = football;
  const step_errors e = study_step(l, step);
  EXPECT_EQ(e.height, expected.height);
  EXPECT_EQ(e.steps, expected.steps);
  EXPECT_NEAR(e.range, expected.range, 1e-12);
  // The drag shortens the flight by a few per cent: not the tables' body.
  const step_errors tables = study_step({drag_law::linear, start::table, 10, 45}, step);
  EXPECT_LT(e.reference_range, 0.99 * tables.reference_range);
}

// The program itself: what it writes where, and its exit status.
testing_support::run_result run_study_program(std::vector<std::string> arguments) {
  testing_support::scratch_directory directory;
  testing_support::run_options options;
  arguments.insert(arguments.begin(), {"--lang", "en", "study"});
  options.arguments = std::move(arguments);
  return testing_support::run_program(DRAG_TABLES_PROGRAM, directory.path(), "", options);
}

TEST(Program, WritesTheStudyOrSaysWhatIsWrong) {
  const auto help = run_study_program({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: drag-tables study [OPTION]... Vo ANGLE\n", 0), 0u);
  EXPECT_EQ(help.err, "");

  const auto unknown = run_study_program({"--frob", "10", "45"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "drag-tables: unknown option --frob (see --help)\n");

  const auto grounded = run_study_program({"10", "0"});
  EXPECT_EQ(grounded.status, 1);
  EXPECT_EQ(grounded.out, "");
  EXPECT_NE(grounded.err.find("never leaves the ground"), std::string::npos) << grounded.err;

  // The TSV holds the in-process study's figures, every digit of them.
  const auto tsv = run_study_program({"--tsv", "--steps", "0.02,0.01", "10", "45"});
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  EXPECT_EQ(tsv.err, "");
  std::istringstream lines(tsv.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line,
            "step\tsteps\theight_error\theight_error_printed\trange_error\trange_error_printed\t"
            "reference_peak\treference_range");
  for (const double step : {0.02, 0.01}) {
    const step_errors e = study_step({drag_law::linear, start::table, 10, 45}, step);
    ASSERT_TRUE(std::getline(lines, line));
    double fields[8];
    std::istringstream row(line);
    for (double& field : fields) {
      std::string text;
      row >> text;
      field = std::strtod(text.c_str(), nullptr);
      // In the fewest significant digits that read back as the value: no
      // more than the first precision of %g that does (-0.0705611 for a
      // height error in six printed digits, not -0.070561100000000002).
      int fewest = 1;
      for (char shortest[40];; ++fewest) {
        std::snprintf(shortest, sizeof shortest, "%.*g", fewest, field);
        if (std::strtod(shortest, nullptr) == field) break;
      }
      std::string digits;
      for (const char c : text.substr(0, text.find_first_of("eE")))
        if (c >= '0' && c <= '9') digits += c;
      digits.erase(0, digits.find_first_not_of('0'));
      digits.erase(digits.find_last_not_of('0') + 1);
      EXPECT_LE(digits.size(), static_cast<std::size_t>(fewest)) << text;
    }
    EXPECT_EQ(fields[0], e.step);
    EXPECT_EQ(fields[1], static_cast<double>(e.steps));
    EXPECT_EQ(fields[2], e.height);
    EXPECT_EQ(fields[3], e.height_six);
    EXPECT_EQ(fields[4], e.range);
    EXPECT_EQ(fields[5], e.range_six);
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("# height_error order 0.99", 0), 0u) << line;
}

}  // namespace
