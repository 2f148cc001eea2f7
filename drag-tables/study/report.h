// What drag-study writes: the study as an aligned text for people or as
// tab-separated values for scripts, and the gnuplot script of its picture.
#pragma once

#include <string>
#include <vector>

#include "study.h"

namespace drag::study {

// A finished study: its launch, the errors at each step from the largest
// step down, and the order each error shows.
struct study_result {
  launch what;
  double flight_time = 0;  // the vacuum's, s
  std::vector<step_errors> errors;
  order_fit height;
  order_fit range;
};

study_result finish(const launch& what, std::vector<step_errors> errors);

// One unit in the sixth significant digit of v: what the tables resolve.
double six_digit_unit(double v);

std::string text_report(const study_result& r);
std::string tsv_report(const study_result& r);

// The script that draws the study into `picture` (.png or .svg).
std::string gnuplot_script(const study_result& r, const std::string& picture);

}  // namespace drag::study
