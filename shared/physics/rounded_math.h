// The sine and cosine of the launch angle, correctly rounded to the 64-bit
// significand of long double: the nearest long double to the true value,
// always, so that the tables do not depend on whose math library the
// program was built with. The library functions of two systems differ in
// their last bits, and a Verlet recurrence started from launch velocities a
// few units in the last place apart carries the difference on until, some
// tens of thousands of rows later, a printed digit differs.
//
// Computed in integer arithmetic on numbers of 256 bits, whose error is
// bounded; when the result lies too near a point halfway between two long
// doubles for that bound to tell which one is nearer, again with 512 and
// then 1024 bits. Taken once a run: the cost, a few microseconds, does not
// matter.
#pragma once

#include <array>
#include <cstdint>

#include "physics/extended.h"

namespace drag {

// Any double: a reduction of the argument exact enough for the largest.
// Infinities and not-a-numbers give a not-a-number, as the C library's do.
extended rounded_sin(double x);
extended rounded_cos(double x);

// 2^f − 1 for |f| ≤ 1, correctly rounded in the same way: the x87 unit's
// f2xm1 as it would be if it were always the nearest (it is not: this
// machine's is half a unit in the last place off at 3% of arguments). Taken
// once a row of the closed form for linear drag where there is no x87 unit
// (library_exp.h), so the common case is quick: in 128-bit fixed point,
// with a test of whether its error could change the rounding and, where it
// could (about once in 10^16), the wide method of the sine and cosine.
extended rounded_exp2m1(const extended& f);

namespace rounded_math_detail {

// One attempt at a given width (4, 8 or 16 limbs of 64 bits): the long
// double nearest to the approximation, and whether the approximation's error
// bound is small enough for that to be the long double nearest to the true
// value. For the tests: the widths must agree wherever they are certain.
struct attempt {
  extended value;
  bool certain;
};
attempt sin_attempt(double x, unsigned limbs);
attempt cos_attempt(double x, unsigned limbs);
// 2^f − 1's: 2 limbs for the quick path, 4, 8 or 16 for the wide one.
attempt exp2m1_attempt(const extended& f, unsigned limbs);

// The rounding of every attempt: the long double nearest to ±mant·2^(exponent
// − 256), mant's top bit set (limb 3 the most significant), certain when
// every number within 2^error_bits units of mant's last place of it has
// the same nearest long double.
attempt nearest_of(const std::array<std::uint64_t, 4>& mant, long exponent, long error_bits,
                   bool negative);

}  // namespace rounded_math_detail

}  // namespace drag
