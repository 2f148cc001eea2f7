/*
 * Rebuilds the value from decompose's six digits with one multiplication or division, parsing
 * formatted text only for scales beyond 22 either way.
 */
#include "table/as_printed.h"

#include <charconv>
#include <cmath>

#include "table/general_format.h"

namespace drag {

double as_printed(double v) {
  const general_decimal d = decompose(v);
  if (d.what != general_decimal::kind::finite || v == 0) return v;
  double digits = 0;
  for (int i = 0; i < 6; ++i)
    digits = digits * 10 + static_cast<double>((d.ascii >> (8 * i) & 0xff) - '0');
  // One correctly rounded operation between exact numbers: the double
  // nearest to the printed decimal.
  const int scale = d.exponent - 5;
  double printed;
  // 10^22 is the largest power of ten a double holds exactly; 1234.56 has exponent 3, so scale -2
  // and 123456 / 100.
  if (scale >= 0 && scale <= 22) {
    printed = digits * detail::exact_powers[scale];
  } else if (scale < 0 && scale >= -22) {
    printed = digits / detail::exact_powers[-scale];
  } else {
    char text[max_general_length + general_slack];
    // Formatted without its sign, which the return puts back for every branch.
    const std::size_t length = format_general(std::fabs(v), text);
    std::from_chars(text, text + length, printed);
  }
  return d.negative ? -printed : printed;
}

}  // namespace drag
