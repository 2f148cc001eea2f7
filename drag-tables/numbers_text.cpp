/*
 * Turns a value and its uncertainty into text whose digits stop where the uncertainty begins.
 * with_uncertainty joins the two strings rounded_pair makes, and rounded_pair falls back on
 * six_digits when the uncertainty is unusable. An empty uncertainty string tells with_uncertainty
 * that the value stands alone.
 */
#include "numbers_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "table/general_format.h"

namespace drag::companion {

std::string six_digits(double value) {
  char text[max_general_length + general_slack];
  return std::string(text, format_general(value, text));
}

void rounded_pair(double value, double u, std::string& printed_value, std::string& printed_u) {
  if (!(u > 0) || !std::isfinite(u) || !std::isfinite(value)) {
    printed_value = six_digits(value);
    printed_u = "";
    return;
  }
  int place = static_cast<int>(std::floor(std::log10(u)));
  double shown = 0, lead = 0;
  // For 280.6018 and u 0.0023, place is -3, shown 280.602 and lead ceil(2.5) = 3. With u 0.0096
  // lead reaches 10, two digits, so place moves to -2 and the pair becomes 280.60 and 0.02.
  for (int tries = 0; tries < 3; ++tries) {
    const double unit = std::pow(10.0, place);
    shown = std::round(value / unit) * unit;
    lead = std::ceil((u + std::fabs(shown - value)) / unit);
    if (lead < 10) break;
    ++place;
  }
  char v[64], e[64];
  const int decimals = place < 0 ? -place : 0;
  if (decimals <= 12 && std::fabs(shown) < 1e15) {
    std::snprintf(v, sizeof v, "%.*f", decimals, shown);
    std::snprintf(e, sizeof e, "%.*f", decimals, lead * std::pow(10.0, place));
  } else {
    // Past nine decimals, the value's mantissa to the uncertainty's place.
    const int exponent =
        shown == 0 ? place : static_cast<int>(std::floor(std::log10(std::fabs(shown))));
    const int digits = std::max(0, exponent - place);
    std::snprintf(v, sizeof v, "%.*e", digits, shown);
    std::snprintf(e, sizeof e, "%.0fe%d", lead, place);
  }
  printed_value = v;
  printed_u = e;
  if (printed_value == "-0" || printed_value.rfind("-0.", 0) == 0) {
    bool zero = true;
    for (char c : printed_value)
      if (c >= '1' && c <= '9') zero = false;
    // A value such as -0.0004 rounded to three decimals prints as "-0.000"; the sign goes only
    // when no digit from 1 to 9 remains.
    if (zero) printed_value.erase(0, 1);
  }
}

std::string with_uncertainty(double value, double u) {
  std::string v, e;
  rounded_pair(value, u, v, e);
  return e.empty() ? v : v + " ± " + e;
}

}  // namespace drag::companion
