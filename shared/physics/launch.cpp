#include "physics/launch.h"

#include <cmath>

#include "physics/constants.h"
#include "physics/extended.h"
#include "physics/rounded_math.h"

namespace drag {
namespace {

// amountdouble as a 32-bit count. Outside that range (a zero step gives an
// infinity or a not-a-number) the conversion would be undefined; the count
// saturates instead, and a not-a-number counts as 0.
std::int32_t to_count(double count) {
  if (!(count == count)) return 0;
  if (count >= 2147483647.0) return 2147483647;
  if (count <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(count);
}

}  // namespace

launch_values::launch_values(double _step, double _Agrad, double _Vo)
    : Vo(_Vo), Agrad(_Agrad), step(_step) {
  // π to five decimals, the value the tables have always been computed with.
  Brad = to_double(extended{Agrad} * 3.14159 / 180);
  time = to_double(rounded_sin(Brad) * (extended{Vo} + Vo) / g);
  amountdouble = std::round(to_double(extended{time} / step)) + 1;
  amount = to_count(amountdouble);
}

}  // namespace drag
