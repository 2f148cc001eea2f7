// Extended precision in integer arithmetic, for processors without an x87
// unit (arm64, WebAssembly) and, when the build asks for it, on x86 too.
//
// The numbers are those of the x87 unit's 80-bit format: a sign, a 15-bit
// exponent biased by 16383 and a 64-bit significand whose leading bit is
// written out; exponent field 0 holds zero and the subnormal numbers below
// 2^-16382, field 0x7FFF the infinities and not-a-numbers. Every operation
// gives what the x87 unit gives with its precision set to 64 bits and
// rounding to nearest: the exact result rounded once, ties to even, to a
// subnormal number where it is that small and to an infinity past the
// largest. A conversion to double rounds as the unit's store to a double
// does, once, to double's own subnormal numbers or infinity; a double
// converts exactly.
//
// Not-a-numbers go as the x87 unit makes them: an invalid operation (0/0,
// ∞ − ∞, 0·∞) gives the negative quiet not-a-number 0xFFFF C000000000000000,
// an operand that is one is passed on quieted, and of two the one with the
// larger significand.
//
// Only what the trajectory formulas and the closed form's exponential use:
// the four operations, the comparisons, negation, whole parts and scaling
// by a power of two, and conversions from doubles and integers and to
// doubles and integers. No fused multiply-add: each operation rounds.
#pragma once

#include <cstdint>
#include <type_traits>

namespace drag {

namespace portable_detail {

using u64 = std::uint64_t;
__extension__ typedef unsigned __int128 u128;

inline constexpr int field_bias = 16383;
inline constexpr unsigned max_field = 0x7FFF;
// A normal number with exponent field f is significand·2^(f − unit_scale).
inline constexpr int unit_scale = field_bias + 63;
inline constexpr u64 top_bit = u64{1} << 63;
inline constexpr u64 quiet_bit = u64{1} << 62;

inline int leading_zeros(u64 v) { return __builtin_clzll(v); }

}  // namespace portable_detail

class portable_extended {
  using u64 = portable_detail::u64;
  using u128 = portable_detail::u128;

 public:
  portable_extended() = default;

  // Exactly, as the x87 unit loads a double. A signalling not-a-number is
  // made quiet.
  portable_extended(double v) {  // NOLINT: converts implicitly, as long double does
    u64 bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    const auto biased = static_cast<unsigned>(bits >> 52 & 0x7FF);
    const u64 fraction = bits & ((u64{1} << 52) - 1);
    const auto sign = static_cast<std::uint16_t>((bits >> 63) ? 0x8000 : 0);
    if (biased == 0x7FF) {
      sign_and_field_ = static_cast<std::uint16_t>(sign | portable_detail::max_field);
      significand_ = portable_detail::top_bit |
                     (fraction == 0 ? 0 : portable_detail::quiet_bit | fraction << 11);
    } else if (biased == 0) {
      if (fraction == 0) {
        sign_and_field_ = sign;
        significand_ = 0;
      } else {  // subnormal: fraction·2^-1074, normal here
        const int shift = portable_detail::leading_zeros(fraction);
        significand_ = fraction << shift;
        sign_and_field_ =
            static_cast<std::uint16_t>(sign | (portable_detail::unit_scale - 1074 - shift));
      }
    } else {
      significand_ = (fraction | u64{1} << 52) << 11;
      sign_and_field_ = static_cast<std::uint16_t>(sign | (biased - 1023 + 16383));
    }
  }

  // Any integer of up to 64 bits, exactly.
  template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
  portable_extended(Integer v) {  // NOLINT: converts implicitly, as long double does
    const bool negative = std::is_signed_v<Integer> && v < 0;
    u64 magnitude = static_cast<u64>(v);
    if (negative) magnitude = 0 - magnitude;
    if (magnitude == 0) return;
    const int shift = portable_detail::leading_zeros(magnitude);
    significand_ = magnitude << shift;
    sign_and_field_ =
        static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (portable_detail::unit_scale - shift));
  }

  // The number with these fields of the 80-bit format, which must be one the
  // x87 unit makes (the leading bit set exactly where the field is not 0).
  static portable_extended from_fields(bool negative, unsigned field, u64 significand) {
    portable_extended v;
    v.sign_and_field_ = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field);
    v.significand_ = significand;
    return v;
  }
  std::uint16_t sign_and_field() const { return sign_and_field_; }
  u64 significand() const { return significand_; }

  // Rounded once to the nearest double, ties to even.
  double to_double() const;

  // Toward zero, as a C++ conversion does; outside the 64-bit range and for
  // a not-a-number, the most negative value (as the x87 unit's fistp).
  explicit operator std::int64_t() const;

  friend portable_extended operator+(const portable_extended& a, const portable_extended& b) {
    return sum(a, b, false);
  }
  friend portable_extended operator-(const portable_extended& a, const portable_extended& b) {
    return sum(a, b, true);
  }
  friend portable_extended operator*(const portable_extended& a, const portable_extended& b);
  friend portable_extended operator/(const portable_extended& a, const portable_extended& b);
  friend portable_extended operator-(const portable_extended& a) {
    return from_fields(!a.negative(), a.field(), a.significand_);
  }

  friend bool operator<(const portable_extended& a, const portable_extended& b) {
    return order(a, b) == less;
  }
  friend bool operator>(const portable_extended& a, const portable_extended& b) {
    return order(a, b) == greater;
  }
  friend bool operator<=(const portable_extended& a, const portable_extended& b) {
    const auto o = order(a, b);
    return o == less || o == equal;
  }
  friend bool operator>=(const portable_extended& a, const portable_extended& b) {
    const auto o = order(a, b);
    return o == greater || o == equal;
  }
  friend bool operator==(const portable_extended& a, const portable_extended& b) {
    return order(a, b) == equal;
  }
  friend bool operator!=(const portable_extended& a, const portable_extended& b) {
    return order(a, b) != equal;
  }

  // The largest whole number not above v.
  friend portable_extended floor(const portable_extended& v);
  // The nearest whole number, ties to even (the x87 unit's frndint).
  friend portable_extended nearest_whole(const portable_extended& v);
  // v·2^n, rounded once (the x87 unit's fscale).
  friend portable_extended scaled(const portable_extended& v, long n);

  bool is_nan() const { return field() == portable_detail::max_field && (significand_ << 1) != 0; }

 private:
  bool negative() const { return (sign_and_field_ & 0x8000) != 0; }
  unsigned field() const { return sign_and_field_ & 0x7FFFu; }
  bool is_zero() const { return field() == 0 && significand_ == 0; }
  bool is_special() const { return field() == portable_detail::max_field; }

  // |v| = m·2^e with m's top bit set, for a finite v that is not zero.
  struct unpacked {
    u64 m;
    int e;
  };
  unpacked magnitude() const {
    const int f = static_cast<int>(field());
    if (f != 0) return {significand_, f - portable_detail::unit_scale};
    const int shift = portable_detail::leading_zeros(significand_);
    return {significand_ << shift, 1 - portable_detail::unit_scale - shift};
  }

  static portable_extended invalid() {  // the x87 unit's default not-a-number
    return from_fields(true, portable_detail::max_field,
                       portable_detail::top_bit | portable_detail::quiet_bit);
  }
  static portable_extended infinity(bool negative) {
    return from_fields(negative, portable_detail::max_field, portable_detail::top_bit);
  }
  static portable_extended zero(bool negative) { return from_fields(negative, 0, 0); }
  // At least one of a and b a not-a-number: the one passed on, quieted.
  static portable_extended propagated(const portable_extended& a, const portable_extended& b);

  // (hi + lo·2^-64)·2^e, hi's top bit set, rounded once to the format.
  static portable_extended rounded(bool negative, int e, u64 hi, u64 lo);

  static portable_extended sum(const portable_extended& a, const portable_extended& b,
                               bool subtract);

  enum ordering { less, equal, greater, unordered };
  static ordering order(const portable_extended& a, const portable_extended& b) {
    if (a.is_nan() || b.is_nan()) return unordered;
    if (a.is_zero() && b.is_zero()) return equal;
    if (a.negative() != b.negative()) return a.negative() ? less : greater;
    // Of one sign, the fields and significands order the magnitudes.
    const u128 ka = u128{a.field()} << 64 | a.significand_;
    const u128 kb = u128{b.field()} << 64 | b.significand_;
    if (ka == kb) return equal;
    return (ka < kb) != a.negative() ? less : greater;
  }

  u64 significand_ = 0;
  std::uint16_t sign_and_field_ = 0;
};

inline portable_extended portable_extended::propagated(const portable_extended& a,
                                                       const portable_extended& b) {
  if (!a.is_nan())
    return from_fields(b.negative(), b.field(), b.significand_ | portable_detail::quiet_bit);
  if (!b.is_nan())
    return from_fields(a.negative(), a.field(), a.significand_ | portable_detail::quiet_bit);
  // Both: a quiet one before a signalling one, else the larger significand;
  // of two that differ only in their signs, the positive one.
  const bool a_quiet = (a.significand_ & portable_detail::quiet_bit) != 0;
  const bool b_quiet = (b.significand_ & portable_detail::quiet_bit) != 0;
  const bool take_b = a_quiet != b_quiet                 ? b_quiet
                      : b.significand_ != a.significand_ ? b.significand_ > a.significand_
                                                         : !b.negative();
  const portable_extended& chosen = take_b ? b : a;
  return from_fields(chosen.negative(), chosen.field(),
                     chosen.significand_ | portable_detail::quiet_bit);
}

inline portable_extended portable_extended::rounded(bool negative, int e, u64 hi, u64 lo) {
  int f = e + portable_detail::unit_scale;
  if (f < 1) {
    // Among the subnormal numbers: 1 − f more bits go.
    const int shift = 1 - f;
    u128 all = u128{hi} << 64 | lo;
    if (shift >= 128) {
      all = all != 0;
    } else {
      const bool sticky = (all & ((u128{1} << shift) - 1)) != 0;
      all = all >> shift | (sticky ? 1 : 0);
    }
    hi = static_cast<u64>(all >> 64);
    lo = static_cast<u64>(all);
    f = 0;
  }
  const bool up = lo > portable_detail::top_bit || (lo == portable_detail::top_bit && (hi & 1));
  if (up && ++hi == 0) {  // carried into the next binade
    hi = portable_detail::top_bit;
    ++f;
  } else if (f == 0 && (hi & portable_detail::top_bit)) {
    f = 1;  // rounded up to the smallest normal number
  }
  if (f >= static_cast<int>(portable_detail::max_field)) return infinity(negative);
  return from_fields(negative, static_cast<unsigned>(f), hi);
}

inline portable_extended portable_extended::sum(const portable_extended& a,
                                                const portable_extended& b_operand, bool subtract) {
  const bool b_negative = b_operand.negative() != subtract;
  if (a.is_special() || b_operand.is_special()) {
    if (a.is_nan() || b_operand.is_nan()) return propagated(a, b_operand);
    if (a.is_special() && b_operand.is_special()) return a.negative() == b_negative ? a : invalid();
    return a.is_special() ? a : infinity(b_negative);
  }
  if (b_operand.is_zero()) {
    if (!a.is_zero()) return a;
    return zero(a.negative() && b_negative);  // −0 only for −0 + −0
  }
  if (a.is_zero()) return from_fields(b_negative, b_operand.field(), b_operand.significand_);

  unpacked x = a.magnitude(), y = b_operand.magnitude();
  bool negative = a.negative();
  const bool same_sign = a.negative() == b_negative;
  if (y.e > x.e || (y.e == x.e && y.m > x.m)) {  // x the larger magnitude
    const unpacked t = x;
    x = y;
    y = t;
    negative = b_negative;
  }
  // Both as 128-bit numbers in units of 2^(x.e − 64); y's bits past the
  // last kept as one sticky bit, which is as good as all of them for the
  // rounding: at least 62 bits lie between it and the last place kept.
  const int distance = x.e - y.e;
  const u128 big = u128{x.m} << 64;
  u128 small;
  if (distance >= 128) {
    small = 1;
  } else {
    const u128 whole = u128{y.m} << 64;
    small = whole >> distance;
    if (distance > 64 && (y.m << (128 - distance)) != 0) small |= 1;
  }
  int e = x.e;
  u128 total;
  if (same_sign) {
    total = big + small;
    if (total < big) {  // a carry out of 128 bits
      total = total >> 1 | (total & 1) | u128{1} << 127;
      ++e;
    }
  } else {
    total = big - small;
    if (total == 0) return zero(false);
    const u64 high = static_cast<u64>(total >> 64);
    const int shift = high != 0 ? portable_detail::leading_zeros(high)
                                : 64 + portable_detail::leading_zeros(static_cast<u64>(total));
    total <<= shift;
    e -= shift;
  }
  return rounded(negative, e, static_cast<u64>(total >> 64), static_cast<u64>(total));
}

inline portable_extended operator*(const portable_extended& a, const portable_extended& b) {
  using u128 = portable_detail::u128;
  const bool negative = a.negative() != b.negative();
  if (a.is_special() || b.is_special()) {
    if (a.is_nan() || b.is_nan()) return portable_extended::propagated(a, b);
    if (a.is_zero() || b.is_zero()) return portable_extended::invalid();
    return portable_extended::infinity(negative);
  }
  if (a.is_zero() || b.is_zero()) return portable_extended::zero(negative);
  const auto x = a.magnitude(), y = b.magnitude();
  u128 product = u128{x.m} * y.m;  // in [2^126, 2^128)
  int e = x.e + y.e + 64;
  if (!(product >> 127)) {
    product <<= 1;
    --e;
  }
  return portable_extended::rounded(negative, e, static_cast<portable_detail::u64>(product >> 64),
                                    static_cast<portable_detail::u64>(product));
}

inline portable_extended operator/(const portable_extended& a, const portable_extended& b) {
  using u128 = portable_detail::u128;
  using u64 = portable_detail::u64;
  const bool negative = a.negative() != b.negative();
  if (a.is_special() || b.is_special()) {
    if (a.is_nan() || b.is_nan()) return portable_extended::propagated(a, b);
    if (a.is_special() && b.is_special()) return portable_extended::invalid();
    return a.is_special() ? portable_extended::infinity(negative)
                          : portable_extended::zero(negative);
  }
  if (b.is_zero())
    return a.is_zero() ? portable_extended::invalid() : portable_extended::infinity(negative);
  if (a.is_zero()) return portable_extended::zero(negative);
  const auto x = a.magnitude(), y = b.magnitude();
  // 64 bits of the quotient, the next one and whether anything is left.
  // With x.m ≥ y.m the quotient has a 65th bit: x.m − y.m gives the rest.
  const bool whole = x.m >= y.m;
  const u64 dividend_high = whole ? x.m - y.m : x.m;
  const u128 dividend = u128{dividend_high} << 64;
  u64 q = static_cast<u64>(dividend / y.m);
  u64 r = static_cast<u64>(dividend % y.m);
  int e = x.e - y.e - 64;
  u64 lo;
  if (whole) {  // quotient 2^64 + q: its lowest bit goes to the rounding
    lo = (q & 1) << 63 | (r != 0 ? 1 : 0);
    q = q >> 1 | portable_detail::top_bit;
    ++e;
  } else {
    const u128 twice = u128{r} << 1;
    const bool half = twice >= y.m;
    const u128 left = half ? twice - y.m : twice;
    lo = (half ? portable_detail::top_bit : 0) | (left != 0 ? 1 : 0);
  }
  return portable_extended::rounded(negative, e, q, lo);
}

inline double portable_extended::to_double() const {
  const u64 sign = negative() ? u64{1} << 63 : 0;
  u64 bits;
  if (is_special()) {
    bits = sign | u64{0x7FF} << 52;
    if ((significand_ << 1) != 0)
      bits |= u64{1} << 51 | (significand_ >> 11 & ((u64{1} << 52) - 1));
  } else if (is_zero()) {
    bits = sign;
  } else {
    const unpacked v = magnitude();
    // v.m·2^v.e lies in [2^(v.e + 63), 2^(v.e + 64)).
    const int biased = v.e + 63 + 1023;
    // Bits of v.m that go: 11 for a normal double, more for a subnormal one.
    const int shift = biased >= 1 ? 11 : 12 - biased;
    u64 kept, rest;  // rest: the bits that go, the first at bit 63
    if (shift >= 64) {
      kept = 0;
      rest = shift == 64
                 ? v.m
                 : (shift < 128 ? (v.m >> (shift - 64)) | ((v.m << (128 - shift)) != 0) : 1);
    } else {
      kept = v.m >> shift;
      rest = v.m << (64 - shift);
    }
    const u64 half = portable_detail::top_bit;
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    if (biased >= 1) {
      // kept in [2^52, 2^53]; a carry to 2^53 moves the exponent on.
      const u64 exponent = static_cast<u64>(biased) + (kept >> 53);
      if (exponent >= 0x7FF) {
        bits = sign | u64{0x7FF} << 52;
      } else {
        bits = sign | exponent << 52 | (kept & ((u64{1} << 52) - 1));
      }
    } else {
      bits = sign | kept;  // 2^52 here is the smallest normal double
    }
  }
  double d;
  __builtin_memcpy(&d, &bits, sizeof d);
  return d;
}

inline portable_extended::operator std::int64_t() const {
  constexpr auto most_negative = static_cast<std::int64_t>(portable_detail::top_bit);
  if (is_special()) return most_negative;
  if (is_zero()) return 0;
  const unpacked v = magnitude();
  if (v.e >= 0) return most_negative;  // at least 2^63 in magnitude (−2^63 itself included)
  if (v.e <= -64) return 0;
  const u64 whole = v.m >> -v.e;
  return negative() ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
}

inline portable_extended floor(const portable_extended& v) {
  using u64 = portable_detail::u64;
  if (v.is_special() || v.is_zero()) return v;
  const auto x = v.magnitude();
  if (x.e >= 0) return v;  // a whole number already
  if (x.e <= -64) return v.negative() ? portable_extended(-1) : portable_extended::zero(false);
  const int fraction_bits = -x.e;
  const u64 whole = x.m >> fraction_bits;
  const bool has_fraction = (x.m << (64 - fraction_bits)) != 0;
  if (!v.negative()) return portable_extended(whole);
  // Below a negative number: one more in magnitude where a fraction goes.
  const portable_extended magnitude_below(has_fraction ? whole + 1 : whole);
  return -magnitude_below;
}

inline portable_extended nearest_whole(const portable_extended& v) {
  using u64 = portable_detail::u64;
  if (v.is_special() || v.is_zero()) return v;
  const auto x = v.magnitude();
  if (x.e >= 0) return v;
  const bool negative = v.negative();
  if (x.e < -64) return portable_extended::zero(negative);  // below a half
  // The whole part and the fraction, the latter with its half at bit 63.
  const u64 whole = x.e == -64 ? 0 : x.m >> -x.e;
  const u64 fraction = x.e == -64 ? x.m : x.m << (64 + x.e);
  const u64 half = portable_detail::top_bit;
  const bool up = fraction > half || (fraction == half && (whole & 1));
  const portable_extended magnitude(whole + (up ? 1 : 0));
  if (magnitude.is_zero()) return portable_extended::zero(negative);
  return negative ? -magnitude : magnitude;
}

inline portable_extended scaled(const portable_extended& v, long n) {
  if (v.is_special() || v.is_zero()) return v;
  const auto x = v.magnitude();
  // Far enough either way to end as an infinity or as 0 all the same.
  const long limit = 40000;
  const long e = x.e + (n > limit ? limit : n < -limit ? -limit : n);
  return portable_extended::rounded(v.negative(), static_cast<int>(e), x.m, 0);
}

}  // namespace drag
