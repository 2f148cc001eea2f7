// The exponential of the closed form for linear drag, e^x at a double x with
// its result kept as an extended number.
//
// On x86 it is the C library's expl, as the tables have always had it.
// Elsewhere it is the same computation as Linux's C library makes it on
// x86-64 (glibc's expl, which leaves the work to the x87 unit), done in
// the portable arithmetic operation for operation, with the one step the
// unit does in microcode, 2^f − 1 (f2xm1), correctly rounded. The x87
// unit's own f2xm1 is not: on this project's machines it is half a unit in
// the last place off at 3% of its arguments, and there the two may differ
// in e (at a quarter of a per cent of the closed form's arguments). In a
// sweep of 2,000 random tables of each program, 620 million rows, this and
// expl gave the same tables, where a correctly rounded e^x changed 7 rows
// of drag-compare's 382 million.
#pragma once

#include <cmath>
#include <cstdint>

#include "physics/extended.h"
#include "physics/rounded_math.h"

namespace drag {

namespace library_exp_detail {

// The constants of the computation: log2 e as the x87 unit's fldl2e gives
// it (rounded to nearest), and log2 e as c0 + c1 with c0 of 16 bits, so
// that c0 times a whole number of up to 48 bits is exact.
inline extended log2e() { return extended_from_fields(false, 0x3FFF, 0xB8AA3B295C17F0BC); }
inline extended c0() { return extended_from_fields(false, 0x3FFF, 0xB8AA000000000000); }
inline extended c1() { return extended_from_fields(false, 0x3FED, 0xECA5705FC2EEFA20); }

}  // namespace library_exp_detail

// e^x as glibc's expl computes it on x86-64, each operation an extended one,
// with two_to_minus_one standing for the x87 unit's f2xm1. The steps, as
// the 8087 method has them: x·log2 e = i + f with i whole and |f| ≤ 1/2,
// f formed with extra precision from x = xi + xf (xi whole) as
// (c0·xi − i) + c0·xf + c1·x, then 2^f = 1 + (2^f − 1), scaled by 2^i.
template <class TwoToMinusOne>
extended x86_library_exp(double x, TwoToMinusOne two_to_minus_one) {
  using namespace library_exp_detail;
  if (!(x == x)) return extended{x} + extended{x};  // a not-a-number, made quiet
  if (std::isinf(x)) return x > 0 ? extended{x} : extended{0};
  // Past 2^15 the result is an infinity or 0 anyway: the argument is cut
  // there, as the library does; below 2^-67 it rounds to 1.
  const double cut = std::fabs(x) >= 32768 ? std::copysign(32768.0, x) : x;
  const extended X{cut};
  if (std::fabs(x) < 0x1p-67) return 1 + X;
  const extended i = nearest_whole(log2e() * X);
  const extended xi = nearest_whole(X);
  const extended f = ((c0() * xi - i) + c0() * (X - xi)) + c1() * X;
  const extended power = 1 + two_to_minus_one(f);
  return scaled(power, static_cast<long>(static_cast<std::int64_t>(i)));
}

#ifdef DRAG_TABLES_NATIVE_EXTENDED
inline extended library_exp(double x) { return std::exp(extended{x}); }
#else
inline extended library_exp(double x) { return x86_library_exp(x, rounded_exp2m1); }
#endif

}  // namespace drag
