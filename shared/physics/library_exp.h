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

// library_exp's own result for the closed form's usual arguments, |x| from
// 2^-60 to 2^-10 (up to 98 s of flight with the tables' drag), without the
// library's call where that can be told, as it nearly always can: true,
// with e set, or false where it cannot.
//
// There the library's computation comes down to e = 1 + f2xm1(f), f = c0·x
// + c1·x (i and xi are 0), and only f2xm1's last bit is the unit's own: it
// is within a unit in the last place of 2^f − 1 (Intel's bound; the
// correctly rounded one used elsewhere, within half). Here 2^f − 1 = u +
// u²/2 + … + u⁶/720 with u = f·ln 2: u in extended precision, the rest,
// under 2^-11 of it, in double. The terms left out are below 2^-72 of the
// sum, and its roundings add under 7 units of 2^-64 of it (u 1.5, the rest
// 4, the sum 1); with f2xm1's 2, the unit's 2^f − 1 and this one, y, are
// less than 16·2^-64·|y| apart. Where 1 + y lies further than that from the
// point halfway to the next extended number, 1 + y and 1 + f2xm1(f) round to
// the same e: in all but a share of about 32·|x| of the rows (one in 4,000
// over a flight of 1.5 s), where the library is asked.
inline bool library_exp_near_zero(double x, extended& e) {
  using namespace library_exp_detail;
  const double size = std::fabs(x);
  if (!(size >= 0x1p-60 && size <= 0x1p-10)) return false;
  const extended X{x};
  const extended f = c0() * X + c1() * X;
  // ln 2, the extended number nearest to it.
  const extended u = f * extended_from_fields(false, 0x3FFE, 0xB17217F7D1CF79AC);
  // The rest from x itself, which is u to 2^-62 of it: the rest, at 2^-11
  // of the sum, needs no more, and is worked out beside u, not after it.
  const double rest =
      x * x * (1 / 2.0 + x * (1 / 6.0 + x * (1 / 24.0 + x * (1 / 120.0 + x * (1 / 720.0)))));
  // How far 1 + y must lie inside the half unit in the last place of e
  // around it (2^-65 below 1, where x < 0, and 2^-64 above), in double,
  // also beside u: 16·2^-64·|y| with |y| below 1.0005·|x| here.
  const double within = (x < 0 ? 0x1p-65 : 0x1p-64) - size * 0x1.1p-60;
  const extended y = u + extended{rest};
  const extended s = 1 + y;
  // s − 1 is exact (s lies within a factor 2 of 1), and so y − (s − 1): the
  // part of 1 + y that rounding to s left out.
  const extended left_out = y - (s - 1);
  if (s == 1 || !(magnitude(left_out) < within)) return false;
  e = s;
  return true;
}

// library_exp, bit for bit, taking the quick way where it can.
inline extended closed_form_exp(double x) {
  extended e;
  if (library_exp_near_zero(x, e)) return e;
  return library_exp(x);
}

}  // namespace drag
