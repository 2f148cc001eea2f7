// Arithmetic of the trajectory formulas.
//
// Within one formula every intermediate result is carried with a 64-bit
// significand, and a value is rounded to double only where it is stored in a
// named quantity or handed to a math function. The sixth digits of the tables
// depend on it: the closed form for linear drag subtracts two terms of about
// 1e6 * t metres to get a height of a few metres.
//
// On x86 that is the x87 unit's long double. Elsewhere (arm64, WebAssembly),
// where long double is a double or a 113-bit number, it is
// portable_extended, integer arithmetic that rounds as the x87 unit does,
// bit for bit; DRAG_TABLES_PORTABLE_EXTENDED asks for it on x86 as well, to
// compare the two and to measure it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#if (defined(__i386__) || defined(__x86_64__)) && !defined(DRAG_TABLES_PORTABLE_EXTENDED)
#define DRAG_TABLES_NATIVE_EXTENDED 1
#else
#include "physics/portable_extended.h"
#endif

namespace drag {

// The fields of an extended number in the x87 unit's 80-bit format: the
// sign, the biased exponent (0 for zero and the subnormal numbers, 0x7FFF
// for infinities and not-a-numbers) and the significand, its leading bit
// written out.
struct extended_fields {
  bool negative;
  unsigned field;
  std::uint64_t significand;
};

#ifdef DRAG_TABLES_NATIVE_EXTENDED

static_assert(std::numeric_limits<long double>::digits == 64,
              "on x86 the trajectory formulas take long double for the x87 unit's "
              "64-bit significand; this compiler gives another long double");

using extended = long double;

inline double to_double(extended value) { return static_cast<double>(value); }

// The number with these fields of the 80-bit format: the sign, the biased
// exponent and the significand, its leading bit written out.
inline extended extended_from_fields(bool negative, unsigned field, std::uint64_t significand) {
  const auto sign_and_field = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field);
  unsigned char bytes[sizeof(extended)] = {};
  __builtin_memcpy(bytes, &significand, 8);
  __builtin_memcpy(bytes + 8, &sign_and_field, 2);
  extended value;
  __builtin_memcpy(&value, bytes, sizeof value);
  return value;
}

inline extended_fields fields_of(extended value) {
  unsigned char bytes[sizeof(extended)];
  __builtin_memcpy(bytes, &value, sizeof bytes);
  std::uint64_t significand;
  std::uint16_t sign_and_field;
  __builtin_memcpy(&significand, bytes, 8);
  __builtin_memcpy(&sign_and_field, bytes + 8, 2);
  return {(sign_and_field & 0x8000) != 0, sign_and_field & 0x7FFFu, significand};
}

// The largest whole number not above the value; the nearest, ties to even;
// the value times 2^n.
inline extended floor(extended value) { return std::floor(value); }
inline extended nearest_whole(extended value) { return std::nearbyint(value); }
inline extended scaled(extended value, long n) { return std::scalbln(value, n); }

// Whether the value is neither an infinity nor a not-a-number; its
// magnitude; the exponent of its binade, as ilogb gives it (a finite value
// not zero); the lesser and greater of two, as fmin and fmax take them (a
// not-a-number gives way to the other).
inline bool is_finite(extended value) { return std::isfinite(value); }
inline extended magnitude(extended value) { return std::fabs(value); }
inline int binade(extended value) { return std::ilogb(value); }
inline extended lesser(extended a, extended b) { return std::fmin(a, b); }
inline extended greater(extended a, extended b) { return std::fmax(a, b); }

// Keeps a stored quantity of a recurrence in memory as the double it is.
// Left to itself the compiler holds it in an x87 register, which it must
// spill as 80 bits where the eight registers run short and reload at once,
// on the critical path of the integration; a double's own store and load
// are cheaper. Changes no value.
inline void keep_as_double(double& value) { asm volatile("" : "+m"(value)); }

#else

using extended = portable_extended;

inline double to_double(const extended& value) { return value.to_double(); }

inline extended extended_from_fields(bool negative, unsigned field, std::uint64_t significand) {
  return extended::from_fields(negative, field, significand);
}

inline extended_fields fields_of(const extended& value) {
  return {(value.sign_and_field() & 0x8000) != 0, value.sign_and_field() & 0x7FFFu,
          value.significand()};
}

// floor(), nearest_whole() and scaled() are portable_extended's own.

inline bool is_finite(const extended& value) { return fields_of(value).field != 0x7FFF; }
inline extended magnitude(const extended& value) {
  return fields_of(value).negative ? -value : value;
}
inline int binade(const extended& value) {
  const extended_fields f = fields_of(value);
  // The subnormal ones hold their leading bit further down.
  if (f.field == 0) return -16382 - __builtin_clzll(f.significand);
  return static_cast<int>(f.field) - 16383;
}
inline bool is_not_a_number(const extended& value) {
  const extended_fields f = fields_of(value);
  return f.field == 0x7FFF && (f.significand << 1) != 0;
}
inline extended lesser(const extended& a, const extended& b) {
  if (is_not_a_number(a)) return b;
  if (is_not_a_number(b)) return a;
  return b < a ? b : a;
}
inline extended greater(const extended& a, const extended& b) {
  if (is_not_a_number(a)) return b;
  if (is_not_a_number(b)) return a;
  return b > a ? b : a;
}

// The doubles of a recurrence are doubles already: nothing to keep.
inline void keep_as_double(double&) {}

#endif

}  // namespace drag
