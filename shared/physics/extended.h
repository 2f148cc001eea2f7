// Arithmetic of the trajectory formulas.
//
// Within one formula every intermediate result is carried with a 64-bit
// significand, and a value is rounded to double only where it is stored in a
// named quantity or handed to a math function. The sixth digits of the tables
// depend on it: the closed form for linear drag subtracts two terms of about
// 1e6 * t metres to get a height of a few metres.
#pragma once

#include <limits>

namespace drag {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the trajectory formulas need long double with a 64-bit significand "
              "(x87 extended precision, as GCC and Clang give on x86 and x86-64); "
              "this platform would print other digits");

using extended = long double;

inline double to_double(extended value) { return static_cast<double>(value); }

// Keeps a stored quantity of a recurrence in memory as the double it is.
// Left to itself the compiler holds it in an x87 register, which it must
// spill as 80 bits where the eight registers run short and reload at once,
// on the critical path of the integration; a double's own store and load
// are cheaper. Changes no value.
inline void keep_as_double(double& value) { asm volatile("" : "+m"(value)); }

}  // namespace drag
