// The step study: how the error of the tables' Verlet integrations shrinks
// with their step.
//
// A study step runs one drag model at one step, in memory and with the very
// classes and arithmetic of the tables, beside its reference: the exact
// solution for linear drag, and for quadratic drag, which has none, the
// same integration at half the step. Nothing is written on the way; what
// comes out is the largest height deviation over the flight and the range
// deviation, both as computed and as six printed digits would show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "numbers_text.h"
#include "physics/motion.h"

namespace drag::study {

enum class drag_law { linear, quadratic };

// The position one step before the launch that the integration starts from.
enum class start {
  table,         // as the tables: the launch point minus one launch-velocity step
  second_order,  // X0 − v0·h + a0·h²/2, a0 the acceleration at launch, drag included
};

struct launch {
  drag_law law = drag_law::linear;
  start from = start::table;
  double Vo = 0;     // m/s
  double Agrad = 0;  // degrees
  drag_constants air = table_constants;
};

// The vacuum flight time, with the tables' π and g: 0 or negative when the
// body never leaves the ground (angle 0, a negative speed or angle).
double vacuum_flight_time(const launch& l);

// A value's text as the tables' six significant digits show it (the value
// they show, read back, is as_printed of table/as_printed.h).
using companion::six_digits;

// One study step. Deviations are the integration's value minus the
// reference's, at the same times k·step; heights are compared while the
// reference is at or above the launch height.
struct step_errors {
  double step = 0;             // s
  step_count steps = 0;        // the integration's steps until it came down below the launch height
  double height = 0;           // the height deviation of the largest size, m
  double height_six = 0;       // the same between the heights as printed
  double range = 0;            // the range deviation, m; not a number when a trajectory never lands
  double range_six = 0;        // the same between the points as printed
  double peak = 0;             // the reference's highest point, m
  double reference_range = 0;  // m
};

// Called every so many steps with the count of steps done since the call
// before, and once at the end with the rest.
using progress_hook = std::function<void(std::uint64_t steps)>;

// How many steps of the integration a flight of the launch takes at `step`,
// about: the vacuum flight's. Each model's run stops once both it and its
// reference have landed, or after twice that and a few.
double flight_steps(const launch& l, double step);

step_errors study_step(const launch& l, double step, const progress_hook& progress = {});

// The observed order of a sequence of errors at decreasing steps: the
// longest run of consecutive steps along which each error ratio agrees
// within 10% with the step ratio raised to one whole power q ≥ 1 (the same
// along the run), and over it the least-squares slope of log |error|
// against log step. Errors that are 0 or not numbers break a run.
struct order_fit {
  bool found = false;      // at least two consecutive steps follow a power
  int whole_order = 0;     // q
  double order = 0;        // the fitted slope
  double coefficient = 0;  // C of |error| = C·step^order along the run
  std::size_t first = 0;   // index of the run's largest step
  std::size_t last = 0;    // and of its smallest: where the run ends
};

order_fit fit_order(const std::vector<double>& steps, const std::vector<double>& errors);

}  // namespace drag::study
