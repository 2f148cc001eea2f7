// For the tests of extended precision: a quadruple-precision reference,
// exact conversions between the programs' extended numbers and it, the
// nearest extended number to a reference, and bit-for-bit comparison.
//
// The reference is __float128 with libquadmath on x86, and long double
// where that is the 113-bit format (arm64 Linux), with the C library's
// long double functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "physics/extended.h"

#if defined(__x86_64__) || defined(__i386__)
#include <quadmath.h>
#define DRAG_TESTS_HAVE_QUAD 1
namespace quad_math {
using quad = __float128;
inline quad sin(quad x) { return sinq(x); }
inline quad cos(quad x) { return cosq(x); }
inline quad sqrt(quad x) { return sqrtq(x); }
inline quad expm1(quad x) { return expm1q(x); }
inline quad exp(quad x) { return expq(x); }
inline quad ldexp(quad x, int n) { return ldexpq(x, n); }
inline quad frexp(quad x, int* n) { return frexpq(x, n); }
inline quad rint(quad x) { return rintq(x); }
inline quad fabs(quad x) { return fabsq(x); }
inline const quad ln2 = logq(2);
}  // namespace quad_math
#elif __LDBL_MANT_DIG__ == 113 && defined(__GLIBC__)
#define DRAG_TESTS_HAVE_QUAD 1
namespace quad_math {
using quad = long double;
inline quad sin(quad x) { return std::sin(x); }
inline quad cos(quad x) { return std::cos(x); }
inline quad sqrt(quad x) { return std::sqrt(x); }
inline quad expm1(quad x) { return std::expm1(x); }
inline quad exp(quad x) { return std::exp(x); }
inline quad ldexp(quad x, int n) { return std::ldexp(x, n); }
inline quad frexp(quad x, int* n) { return std::frexp(x, n); }
inline quad rint(quad x) { return std::rint(x); }
inline quad fabs(quad x) { return std::fabs(x); }
inline const quad ln2 = std::log(2.0L);
}  // namespace quad_math
#endif

namespace extended_support {

inline bool same_bits(const drag::extended& a, const drag::extended& b) {
  const drag::extended_fields x = drag::fields_of(a), y = drag::fields_of(b);
  return x.negative == y.negative && x.field == y.field && x.significand == y.significand;
}

inline bool is_nan(const drag::extended& v) {
  const drag::extended_fields f = drag::fields_of(v);
  return f.field == 0x7FFF && (f.significand << 1) != 0;
}

// Sign, exponent field and significand in hexadecimal.
inline std::string hex(const drag::extended& v) {
  const drag::extended_fields f = drag::fields_of(v);
  char text[48];
  std::snprintf(text, sizeof text, "%s%04x:%016llx", f.negative ? "-" : "+", f.field,
                static_cast<unsigned long long>(f.significand));
  return text;
}

// ±significand·2^(field − 16446), 2^-16445 times it for field 0.
inline drag::extended power_of_two_times(bool negative, std::uint64_t significand, int exponent) {
  // significand·2^exponent with significand's top bit set: field exponent + 16446.
  return drag::extended_from_fields(negative, static_cast<unsigned>(exponent + 16446), significand);
}

#ifdef DRAG_TESTS_HAVE_QUAD
using quad_math::quad;

// Exactly: a quad holds every extended number.
inline quad to_quad(const drag::extended& v) {
  const drag::extended_fields f = drag::fields_of(v);
  const int exponent = f.field == 0 ? 1 - 16446 : static_cast<int>(f.field) - 16446;
  const quad magnitude = quad_math::ldexp(static_cast<quad>(f.significand), exponent);
  return f.negative ? -magnitude : magnitude;
}

// The extended number nearest to q (normal numbers only), ties to even.
inline drag::extended nearest_extended(quad q) {
  if (q == 0) return drag::extended{0};
  int e = 0;
  const quad m = quad_math::frexp(quad_math::fabs(q), &e);  // in [0.5, 1)
  quad whole = quad_math::rint(quad_math::ldexp(m, 64));    // in [2^63, 2^64]
  if (whole == quad_math::ldexp(quad{1}, 64)) {
    whole = quad_math::ldexp(quad{1}, 63);
    ++e;
  }
  return power_of_two_times(q < 0, static_cast<std::uint64_t>(whole), e - 64);
}

// The extended number nearest to a reference that lies within 2^-100 of
// itself of the true value; false where that leaves the nearest in doubt.
inline bool nearest_of_reference(quad q, drag::extended& nearest) {
  const quad margin = quad_math::ldexp(quad{1}, -100);
  nearest = nearest_extended(q * (1 - margin));
  return same_bits(nearest, nearest_extended(q * (1 + margin)));
}
#endif

}  // namespace extended_support
