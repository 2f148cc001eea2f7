// drag-tables figures on the tables of many launches, both programs, every
// printed figure against the independent references of flight_reference.h:
// the table's own recurrences at full precision for its trajectories'
// figures, the closed form and a converged Runge–Kutta integration for the
// true motions. Each figure must lie within its printed uncertainty; where
// its actual error shows in its printed digits, the uncertainty may not be
// more than ten times it. The sweeps of chosen launches, of 33 at coarse
// steps with a football's drag and of 9 with a drag that takes a tenth to
// over half the speed in a step, run with the tests (some fifteen
// seconds); one of 200 launches drawn at random (FiguresSweep.DISABLED_Random),
// one of some 260 at coarse steps (FiguresSweep.DISABLED_CoarseMany) and one
// of 201 with strong drag (FiguresSweep.DISABLED_StrongMany) in the
// figures-sweep workflow, with --gtest_also_run_disabled_tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flight_reference.h"
#include "run_program.h"

namespace {

using reference::quad;
using testing_support::run_options;
using testing_support::run_program;
using testing_support::scratch_directory;

struct launch_case {
  const char* program;  // verlet or compare
  double Vo, Agrad, step;
  double n = 0.00001, m = 1;
  const char* why = "";
};

// One printed figure: its text and what it says.
struct printed_figure {
  std::string trajectory, figure, value, uncertainty;
};

// The unit of the last printed digit of a number's text.
double resolution_of(const std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const std::size_t point = mantissa.find('.');
  int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
  const int decimals =
      point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  return std::pow(10.0, exponent - decimals);
}

struct sweep_totals {
  int figures = 0;
  int outside = 0;
  int resolved = 0;            // figures whose actual error is above their printed resolution
  std::vector<double> ratios;  // uncertainty over actual error, where it is resolved
  double closest = 0;          // the largest actual error over its uncertainty
  std::string closest_figure;  // which, and of which launch
  int wrong_drags = 0, wrong_drags_refused = 0;  // tables read with twice their drag
  // Strong drag at coarse steps: a figure may be refused as too coarse,
  // and a table too short to fix its step, both counted.
  bool refusals_allowed = false;
  int refused_figures = 0, refused_tables = 0;
};

// Each figure of one launch's table against the references; with
// `twice_the_drag`, the table read again with twice its drag.
void check_launch(const launch_case& c, sweep_totals& totals, bool twice_the_drag) {
  SCOPED_TRACE(testing::Message() << "drag-tables " << c.program << " --drag " << c.n << " --mass "
                                  << c.m << " " << c.Vo << " " << c.Agrad << " " << c.step << " ("
                                  << c.why << ")");
  scratch_directory directory;
  auto text = [](double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
  };
  run_options make;
  make.arguments = {c.program, "--drag",   text(c.n),     "--mass",
                    text(c.m), text(c.Vo), text(c.Agrad), text(c.step)};
  const auto made = run_program(DRAG_TABLES_PROGRAM, directory.path(), "", make);
  ASSERT_EQ(made.status, 0) << made.err;
  run_options read;
  read.arguments = {"figures", "--tsv", "--drag", text(c.n), "--mass", text(c.m)};
  const auto figures = run_program(DRAG_TABLES_PROGRAM, directory.path(), "", read);
  if (totals.refusals_allowed && figures.status == 1 &&
      figures.err.find("too few to read its step") != std::string::npos) {
    ++totals.refused_tables;
    return;
  }
  ASSERT_EQ(figures.status, 0) << figures.err;

  const drag::drag_constants air{c.m, c.n};
  const reference::launch l = reference::launch_of(c.Vo, c.Agrad, c.step, air);
  const bool verlet = std::string(c.program) == "verlet";
  // Enough samples for every model to land, and the interpolants around it.
  const reference::figures vacuum = reference::vacuum_figures(l);
  const std::size_t count =
      static_cast<std::size_t>(static_cast<double>(vacuum.flight_time / l.step)) + 40;
  std::map<std::string, reference::figures> expected;
  expected["vacuum"] = vacuum;
  expected["quadratic-verlet"] =
      reference::table_figures(l, reference::model::quadratic_verlet, count);
  expected["quadratic-true"] = reference::quadratic_true(l);
  if (!verlet) {
    expected["linear-verlet"] = reference::table_figures(l, reference::model::linear_verlet, count);
    expected["linear-exact"] = reference::table_figures(l, reference::model::linear_exact, count);
    expected["linear-true"] = reference::linear_true(l);
  }
  auto true_of = [&](const std::string& trajectory) {
    return expected[trajectory.rfind("quadratic", 0) == 0 ? "quadratic-true" : "linear-true"];
  };
  auto reference_value = [&](const std::string& trajectory, const std::string& figure,
                             bool& found) {
    found = true;
    if (trajectory == "table") {
      if (figure == "step") return l.step;
      if (figure == "launch_speed") return sqrtq(l.vx * l.vx + l.vy * l.vy);
      if (figure == "launch_angle")
        return atan2q(l.vy, l.vx) * 180 / (static_cast<quad>(314159) / 100000);
    }
    const reference::figures& f = expected[trajectory];
    if (figure == "peak_height") return f.peak_height;
    if (figure == "peak_x") return f.peak_x;
    if (figure == "peak_time") return f.peak_time;
    if (figure == "range") return f.range;
    if (figure == "flight_time") return f.flight_time;
    if (figure == "landing_speed") return f.landing_speed;
    if (figure == "landing_angle") return f.landing_angle;
    const reference::figures& t = true_of(trajectory);
    if (figure == "range_lost") return vacuum.range - t.range;
    if (figure == "range_lost_percent") return 100 * (vacuum.range - t.range) / vacuum.range;
    if (figure == "peak_lost") return vacuum.peak_height - t.peak_height;
    if (figure == "peak_lost_percent")
      return 100 * (vacuum.peak_height - t.peak_height) / vacuum.peak_height;
    if (figure == "range_added") return f.range - t.range;
    if (figure == "peak_added") return f.peak_height - t.peak_height;
    found = false;
    return quad(0);
  };

  std::istringstream lines(figures.out);
  std::string line;
  std::getline(lines, line);
  ASSERT_EQ(line, "table\tprogram\ttrajectory\tfigure\tvalue\tuncertainty");
  int seen = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    ASSERT_EQ(fields.size(), 6u) << line;
    const std::string& trajectory = fields[2];
    const std::string& figure = fields[3];
    SCOPED_TRACE(line);
    ASSERT_NE(fields[4], "-") << "every figure of these launches can be read";
    if (fields[4] == "too-coarse") {
      EXPECT_TRUE(totals.refusals_allowed) << "a figure refused as too coarse";
      EXPECT_EQ(fields[5], "-");
      ++seen;
      ++totals.refused_figures;
      continue;
    }
    bool found = false;
    const double truth = static_cast<double>(reference_value(trajectory, figure, found));
    ASSERT_TRUE(found) << "a figure the test does not know";
    const double value = std::strtod(fields[4].c_str(), nullptr);
    const double uncertainty = std::strtod(fields[5].c_str(), nullptr);
    const double error = std::fabs(value - truth);
    ++seen;
    ++totals.figures;
    if (uncertainty > 0 && error / uncertainty > totals.closest) {
      totals.closest = error / uncertainty;
      std::ostringstream which;
      which << c.program << " --drag " << text(c.n) << " --mass " << text(c.m) << " " << text(c.Vo)
            << " " << text(c.Agrad) << " " << text(c.step) << ": " << trajectory << " " << figure
            << " " << fields[4] << " ± " << fields[5] << ", the reference " << truth;
      totals.closest_figure = which.str();
    }
    if (!(error <= uncertainty)) {
      ++totals.outside;
      ADD_FAILURE() << trajectory << " " << figure << ": printed " << fields[4] << " ± "
                    << fields[5] << ", the reference " << truth << ", off by " << error;
    }
    if (error > resolution_of(fields[4])) {
      ++totals.resolved;
      totals.ratios.push_back(uncertainty / error);
      EXPECT_LE(uncertainty, 10 * error) << trajectory << " " << figure << ": " << fields[4]
                                         << " ± " << fields[5] << ", actual error " << error;
    }
  }
  // The launch; the vacuum's 7 figures, each drag trajectory's 13, each
  // true motion's 11.
  EXPECT_EQ(seen, verlet ? 3 + 7 + 13 + 11 : 3 + 7 + 3 * 13 + 2 * 11);

  // Read with twice the drag: refused where the table's digits tell, and
  // then with the n/m it was made with inside what the refusal says it
  // shows. A football's drag shows in every one of these tables.
  if (!twice_the_drag) return;
  run_options wrong;
  wrong.arguments = {"figures", "--drag", text(2 * c.n), "--mass", text(c.m)};
  // English, and UTF-8 to a pipe: the "±" is two bytes.
  wrong.environment =
      testing_support::locale_environment({"LANG=C.UTF-8", "LC_MESSAGES=", "LANGUAGE="});
  const auto refused = run_program(DRAG_TABLES_PROGRAM, directory.path(), "", wrong);
  const bool football = c.n / c.m > 1e-3;
  if (football) {
    EXPECT_EQ(refused.status, 1) << "twice a football's drag, taken";
  }
  ++totals.wrong_drags;
  if (refused.status == 0) return;
  ++totals.wrong_drags_refused;
  const std::string shows = "show n/m = ";
  const std::size_t at = refused.err.find(shows);
  ASSERT_NE(at, std::string::npos) << refused.err;
  char* end = nullptr;
  const double value = std::strtod(refused.err.c_str() + at + shows.size(), &end);
  const std::size_t u = refused.err.find("± ", static_cast<std::size_t>(end - refused.err.c_str()));
  ASSERT_NE(u, std::string::npos) << refused.err;
  const double uncertainty = std::strtod(refused.err.c_str() + u + 3, nullptr);
  EXPECT_LE(std::fabs(value - c.n / c.m), uncertainty) << refused.err;
}

void sweep(const std::vector<launch_case>& cases, bool twice_the_drag,
           bool refusals_allowed = false) {
  sweep_totals totals;
  totals.refusals_allowed = refusals_allowed;
  for (const launch_case& c : cases) check_launch(c, totals, twice_the_drag);
  std::sort(totals.ratios.begin(), totals.ratios.end());
  std::cout << cases.size() << " launches, " << totals.figures << " figures, " << totals.outside
            << " outside their uncertainty; " << totals.resolved
            << " with an error above their printed resolution";
  if (!totals.ratios.empty())
    std::cout << ", their uncertainty over the error: median "
              << totals.ratios[totals.ratios.size() / 2] << ", largest " << totals.ratios.back();
  std::cout << "; the largest error is " << totals.closest << " of its uncertainty ("
            << totals.closest_figure << ")";
  if (twice_the_drag)
    std::cout << "; read with twice their drag, " << totals.wrong_drags_refused << " of "
              << totals.wrong_drags << " refused";
  if (refusals_allowed)
    std::cout << "; " << totals.refused_figures << " figures refused as too coarse, "
              << totals.refused_tables << " tables too short for their step";
  std::cout << "\n";
}

// A few launches of each program, tables of at most some 30,000 rows, each
// read again with twice its drag.
TEST(FiguresSweep, Short) {
  sweep(
      {
          {"verlet", 300, 45, 0.001, 0.00001, 1, "the issue's launch: 284 m/s was printed"},
          {"verlet", 10, 45, 0.1, 0.00001, 1, "14 rows"},
          {"compare", 10, 45, 0.1, 0.00001, 1, "16 rows, the Verlet columns cross in the table"},
          {"compare", 1000, 45, 0.01, 0.00001, 1, "703 m/s was printed for 634.6"},
          {"verlet", 10, 45, 1e-4, 0.0057, 0.43, "a football"},
          {"compare", 30, 60, 0.001, 0.0057, 0.43, "a football, both drag laws"},
          {"verlet", 10, 90, 0.01, 0.00001, 1, "vertical: x of 1e-6 of the height"},
          {"compare", 50, 5, 0.001, 0.00001, 1, "a flat throw"},
          {"verlet", 1, 30, 1e-5, 0.00001, 1, "a slow throw at a small step"},
      },
      true);
}

// At least 30 launches from 1 to 1000 m/s, 5° to 90°, steps 0.1 to 1e-5
// (read with twice their drag in Short and Random alone: a run under the
// sanitizers takes minutes more).
TEST(FiguresSweep, Long) {
  sweep(
      {
          {"verlet", 1, 5, 0.001},
          {"compare", 1, 45, 1e-5},
          {"verlet", 1, 90, 1e-4},
          {"compare", 2, 30, 0.01},
          {"verlet", 5, 60, 0.001},
          {"compare", 5, 75, 1e-5},
          {"verlet", 10, 45, 0.1},
          {"compare", 10, 45, 0.1},
          {"verlet", 10, 45, 1e-5},
          {"compare", 10, 20, 0.001},
          {"verlet", 20, 80, 0.01},
          {"compare", 25, 10, 1e-4},
          {"verlet", 30, 35, 1e-4},
          {"compare", 40, 90, 0.01},
          {"verlet", 50, 5, 0.01},
          {"compare", 60, 50, 1e-3},
          {"verlet", 80, 65, 0.05},
          {"compare", 100, 45, 0.1},
          {"verlet", 100, 30, 1e-4},
          {"compare", 150, 70, 0.001},
          {"verlet", 200, 15, 0.01},
          {"compare", 250, 85, 0.01},
          {"verlet", 300, 45, 0.001},
          {"compare", 300, 45, 0.01},
          {"verlet", 300, 45, 1e-4},
          {"compare", 400, 25, 0.001},
          {"verlet", 500, 55, 0.1},
          {"compare", 600, 40, 0.01},
          {"verlet", 700, 60, 0.001},
          {"compare", 800, 30, 0.1},
          {"verlet", 900, 75, 0.01},
          {"compare", 1000, 45, 0.01},
          {"verlet", 1000, 45, 0.1},
          {"compare", 1000, 89, 0.001},
          {"verlet", 10, 45, 0.01, 0.0057, 0.43, "a football"},
          {"compare", 25, 30, 0.001, 0.0057, 0.43, "a football"},
          {"verlet", 40, 60, 1e-4, 0.0057, 0.43, "a football"},
          {"compare", 5, 70, 1e-5, 0.0057, 0.43, "a football"},
      },
      false);
}

// Launches drawn at random, seeded: speeds 1 to 1000 m/s spread evenly in
// their logarithm, angles 5° to 90°, steps for 30 to 300,000 rows of the
// vacuum flight but no finer than 1e-5 s nor coarser than 0.1 s, a fifth of
// them with a football's drag, both programs; each read again with twice
// its drag.
TEST(FiguresSweep, DISABLED_Random) {
  std::mt19937_64 draw(20260101);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<launch_case> cases;
  while (cases.size() < 200) {
    const double Vo = std::pow(10.0, 3 * unit(draw));
    const double Agrad = 5 + 85 * unit(draw);
    const double flight = 2 * Vo * std::sin(Agrad * 3.14159 / 180) / drag::g;
    const double rows =
        std::pow(10.0, std::log10(30.0) + (std::log10(3e5) - std::log10(30.0)) * unit(draw));
    const double step = flight / rows;
    if (step < 1e-5 || step > 0.1) continue;
    const bool football = unit(draw) < 0.2;
    cases.push_back({cases.size() % 2 ? "compare" : "verlet", Vo, Agrad, step,
                     football ? 0.0057 : 0.00001, football ? 0.43 : 1, "drawn at random"});
  }
  sweep(cases, true);
}

// Coarse steps, 0.05 to 0.2 s, with a football's drag or thereabouts (n/m
// from 0.003 to 0.025; a football's is 0.013): a
// dozen to a few dozen rows per flight, where a fit over few rows can be
// far from the curve. The launches a trial found outside their
// uncertainty, then some drawn at random, seeded, both programs.
std::vector<launch_case> coarse_cases(std::uint64_t seed, std::size_t drawn) {
  std::vector<launch_case> cases = {
      {"verlet", 12.24, 70.04, 0.1, 0.003, 0.6, "the landing angle was 2.7 times off"},
      {"verlet", 20.31, 68.75, 0.2, 0.0057, 0.43, "the peak's x and time were 2.3 and 2.6 off"},
      {"compare", 30, 60, 0.1, 0.0057, 0.43, "the peak time was 1.8 times off"},
      {"verlet", 40, 60, 0.1, 0.0057, 0.43, "the peak time was 1.05 times off"},
      {"compare", 41.145634497528064, 45.340473483272902, 0.090490925623922081,
       0.0031441672614127246, 0.62469723445149772, "the landing speed was 1.7 times off"},
      {"verlet", 25.432422992721371, 59.377359207432129, 0.18335709373805376, 0.0049750641457105742,
       0.42774171499211405, "a figure just outside"},
      {"compare", 31.734646344535602, 53.267582061862193, 0.15303401757214524, 0.013020730125650158,
       0.50483566837054916,
       "the fits of every other row agreed and were off: the peak time 5.9 times"},
      {"compare", 38.292367979832555, 31.335241564923241, 0.19684765632513607,
       0.0038161304148523951, 0.4422009243629168,
       "the longest span's degrees agreed and were off: the peak time 1.2 times"},
      {"compare", 46.718711077794779, 15.302475763449564, 0.19813691736531669, 0.014487976434463288,
       0.61055246655955653, "the peak three rows from the launch: its time 1.2 times off"},
  };
  std::mt19937_64 draw(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  for (std::size_t i = 0; i < drawn;) {
    const double Vo = 5 + 45 * unit(draw);
    const double Agrad = 5 + 85 * unit(draw);
    const double step = 0.05 + 0.15 * unit(draw);
    const double n = 0.002 + 0.008 * unit(draw), m = 0.4 + 0.3 * unit(draw);
    const double flight = 2 * Vo * std::sin(Agrad * 3.14159 / 180) / drag::g;
    if (flight / step < 12) continue;
    cases.push_back({i % 2 ? "compare" : "verlet", Vo, Agrad, step, n, m, "drawn at random"});
    ++i;
  }
  return cases;
}

TEST(FiguresSweep, Coarse) { sweep(coarse_cases(20270101, 24), false); }

// The same, 200 launches drawn, and a grid of football launches: the
// figures-sweep workflow.
TEST(FiguresSweep, DISABLED_CoarseMany) {
  std::vector<launch_case> cases = coarse_cases(20270102, 200);
  for (const double Vo : {10.0, 20.0, 30.0, 40.0})
    for (const double Agrad : {30.0, 45.0, 60.0, 75.0})
      for (const double step : {0.05, 0.1, 0.15, 0.2}) {
        // A dozen rows at least, as drawn: fewer fix no peak.
        if (2 * Vo * std::sin(Agrad * 3.14159 / 180) / drag::g / step < 12) continue;
        cases.push_back({cases.size() % 2 ? "compare" : "verlet", Vo, Agrad, step, 0.0057, 0.43,
                         "a football on a grid"});
      }
  sweep(cases, false);
}

// Strong drag at coarse steps: the drag takes a tenth to well over half
// the speed in the launch's first step (n/m·Vo·step from 0.1 to 0.7), so
// that the first rows bend far more sharply than the rest and a fit over
// them can be far off where it agrees with its neighbours. A figure may be
// refused there as too coarse; every figure printed must lie within its
// uncertainty. The launches found outside, then some drawn at random,
// seeded, both programs.
std::vector<launch_case> strong_cases(std::uint64_t seed, std::size_t drawn) {
  std::vector<launch_case> cases = {
      {"compare", 120.9, 31.6, 0.1956, 0.00902, 0.462,
       "the quadratic Verlet peak time 1.113 ± 0.009 for 1.06839: a fit of every fourth row "
       "agreed with its neighbours and was off"},
  };
  std::mt19937_64 draw(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  for (std::size_t i = 0; i < drawn;) {
    const double Vo = 20 + 130 * unit(draw);
    const double Agrad = 10 + 75 * unit(draw);
    const double step = 0.05 + 0.15 * unit(draw);
    const double first_step = 0.1 + 0.6 * unit(draw);  // n/m·Vo·step
    const double m = 0.4 + 0.3 * unit(draw);
    const double n = first_step / (Vo * step) * m;
    const double flight = 2 * Vo * std::sin(Agrad * 3.14159 / 180) / drag::g;
    if (flight / step < 12) continue;
    cases.push_back({i % 2 ? "compare" : "verlet", Vo, Agrad, step, n, m, "drawn at random"});
    ++i;
  }
  return cases;
}

TEST(FiguresSweep, Strong) { sweep(strong_cases(20270201, 8), false, true); }

// The same, 200 launches drawn: the figures-sweep workflow.
TEST(FiguresSweep, DISABLED_StrongMany) { sweep(strong_cases(20270202, 200), false, true); }

}  // namespace
