// Numbers as the companion prints them for people: a figure to the digit
// its uncertainty allows, and the uncertainty to one significant digit,
// rounded up so that it still covers the figure's rounding.
#pragma once

#include <string>

namespace drag::companion {

// "280.602 ± 0.003": the uncertainty `u` (> 0) to one significant digit,
// rounded up, and the value rounded to the same place; the printed
// uncertainty covers both u and that rounding. A value with no uncertainty
// (u 0, or not a number) in six significant digits.
std::string with_uncertainty(double value, double u);

// The value and the uncertainty apart, as with_uncertainty prints them.
void rounded_pair(double value, double u, std::string& printed_value, std::string& printed_u);

// Six significant digits, as the tables print them (%g).
std::string six_digits(double value);

}  // namespace drag::companion
