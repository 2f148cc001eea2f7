// drag-study's command line.
#pragma once

#include <string>
#include <vector>

#include "study.h"

namespace drag::study {

struct options {
  launch what;
  std::vector<double> steps;  // from the largest down; empty: 0.1·T and its halvings
  double seconds = 10;        // how long the default steps may take
  bool tsv = false;
  std::string plot;  // the picture's name, or empty
  bool help = false;
  bool version = false;
};

// The options and the launch from the arguments after the program's name.
// Empty when they make sense, else what is wrong, in one line.
std::string parse_arguments(const std::vector<std::string>& arguments, options& out);

// What is wrong with the launch and the steps once the flight time is
// known, or empty: a launch that never leaves the ground, a step too long
// for the flight or too short to be counted.
std::string check_flight(const options& o);

// The --help text.
std::string usage();

}  // namespace drag::study
