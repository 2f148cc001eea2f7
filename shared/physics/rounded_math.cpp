#include "physics/rounded_math.h"

#include <cmath>
#include <cstring>

#include "physics/wide_fixed.h"

namespace drag {
namespace {

using wide::limb;
using wide::number;

#include "physics/transcendental_bits.inc"

// A double's magnitude as an integer times a power of two: |x| = M·2^E with
// M below 2^53.
struct double_parts {
  bool negative;
  limb M;
  long E;
};

double_parts parts_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const auto biased = static_cast<long>((bits >> 52) & 0x7FF);
  const limb fraction = bits & ((limb{1} << 52) - 1);
  if (biased == 0) return {(bits >> 63) != 0, fraction, -1074};  // subnormal
  return {(bits >> 63) != 0, fraction | (limb{1} << 52), biased - 1075};
}

// A positive number mant·2^(exponent − 64N), its top bit set: it lies in
// [2^(exponent−1), 2^exponent).
template <std::size_t N>
struct wide_float {
  number<N> mant;
  long exponent;
};

// a·2^scale, a not zero, cut to N limbs below its top bit: the result is
// smaller by less than 2^(1−64N) of itself.
template <std::size_t N, std::size_t M>
wide_float<N> normalized(const number<M>& a, long scale) {
  const long length = static_cast<long>(64 * M) - wide::leading_zeros(a);
  return {wide::bits_from<N>(a, length - static_cast<long>(64 * N)), length + scale};
}

// The fixed-point numbers of the series: an N-limb integer times 2^−(64N−2),
// two bits before the binary point. `unit` is 1 in this form.
template <std::size_t N>
constexpr long fraction_bits = static_cast<long>(64 * N) - 2;

template <std::size_t N>
number<N> unit() {
  return wide::power_of_two<N>(fraction_bits<N>);
}

// a·b in the fixed-point form, truncated: below the true product by less
// than one unit of the last place.
template <std::size_t N>
number<N> fixed_product(const number<N>& a, const number<N>& b) {
  return wide::bits_from<N>(wide::multiply(a, b), fraction_bits<N>);
}

// The smallest m with m! ≥ 2^bits: the series below stop where their next
// term, below 1/m! at most, is smaller than the last place.
constexpr long factorial_reaching(long bits) {
  double mantissa = 1;
  long exponent = 0;
  long m = 1;
  while (exponent < bits) {
    ++m;
    mantissa *= static_cast<double>(m);
    while (mantissa >= 2) {
      mantissa /= 2;
      ++exponent;
    }
  }
  return m;
}

// The long double nearest to ±v when v is within 2^error_bits units of its
// last place (units of mant) of the true value; `certain` when every number
// that near has the same nearest long double. Long doubles have 64-bit
// significands with the leading bit explicit, 15 bits of exponent biased by
// 16383, and below 2^−16382 fewer significant bits (the exponent field 0).
template <std::size_t N>
rounded_math_detail::attempt nearest_extended(const wide_float<N>& v, long error_bits,
                                              bool negative) {
  // The bits below the last of the long double's: 64N − 64 of them for a
  // normal result, more for one that lies among the subnormal numbers.
  long dropped = static_cast<long>(64 * N) - 64;
  long field = v.exponent + 16382;  // the biased exponent of a normal result
  if (field < 1) {
    dropped += 1 - field;
    field = 0;
  }
  limb significand = 0;
  bool certain = error_bits < dropped - 1;
  if (dropped <= static_cast<long>(64 * N)) {
    // The dropped bits against half a unit of the last place kept.
    number<N> rest = v.mant;
    for (long b = dropped; b < static_cast<long>(64 * N); ++b)
      rest[static_cast<std::size_t>(b / 64)] &= ~(limb{1} << (b % 64));
    const number<N> half = wide::power_of_two<N>(dropped - 1);
    number<N> distance = rest;
    if (wide::compare(rest, half) >= 0) {
      wide::subtract(distance, half);
    } else {
      distance = half;
      wide::subtract(distance, rest);
    }
    if (certain && wide::compare(distance, wide::power_of_two<N>(error_bits)) <= 0) certain = false;
    const bool up = wide::compare(rest, half) > 0;
    const number<2> kept = wide::bits_from<2>(v.mant, dropped);
    significand = kept[0] + (up ? 1 : 0);
    if (up && significand == 0) {  // 2^64: one binade up
      significand = limb{1} << 63;
      ++field;
    } else if (field == 0 && (significand >> 63) != 0) {
      field = 1;  // rounded up to the smallest normal number
    }
  }
  // Else below 2^−16446, half the smallest subnormal number: zero, and
  // certainly so unless it lies within a binade of that half.
  if (dropped > static_cast<long>(64 * N)) certain = dropped > static_cast<long>(64 * N) + 1;
  if (field >= 0x7FFF) {  // beyond the largest: infinity
    field = 0x7FFF;
    significand = limb{1} << 63;
  }
  return {extended_from_fields(negative, static_cast<unsigned>(field), significand), certain};
}

// sin or cos of a finite, non-zero x at N limbs.
//
// The argument: |x| = q·π/2 + r with |r| ≤ π/4, from x·2/π taken modulo 4
// with the bits of 2/π that matter for this x (those of weight 2^2 and up in
// the product are multiples of 4; those past the window below change it by
// less than 2^(55−L)). For |x| ≤ 0.75 nothing is reduced and r = |x|.
//
// The series, in fixed point on z = r² ≤ 0.617 by Horner's rule:
//   sin r = r·(1 − z/(2·3)·(1 − z/(4·5)·(1 − ...))),
//   cos r = 1 − z/(1·2)·(1 − z/(3·4)·(1 − ...)).
// Each step truncates twice (the product and the division by a small
// integer), by at most a unit u = 2^−(64N−2) each, and hands its error on
// multiplied by z/(2·3) < 0.11 or, in the cosine's last step, z/(1·2) < 0.31:
// at most 2.7u in all, and the terms left out less than u/16. An error δz in z moves the sine's
// series by at most δz/6 and the cosine's by δz/2. With the series at least 0.9 for the sine and
// the cosine at least 0.707, the relative error of the result stays below 1.25·ε_r + 2^(5−64N), ε_r
// being that of r.
template <std::size_t N>
rounded_math_detail::attempt sine_or_cosine(double x, bool cosine) {
  const double_parts p = parts_of(x);
  wide_float<N> r{};
  unsigned quadrant = 0;
  bool r_negative = false;
  long error_bits = 7;  // 2^(6−64N) of the result, in units of its mant
  if (p.E < -53 || (p.E == -53 && p.M <= (limb{3} << 51))) {  // |x| ≤ 0.75
    r = normalized<N>(number<1>{p.M}, p.E);
  } else {
    // L bits of 2/π from bit i0 on (bit i weighs 2^−i): T·2^−(i0+L−1).
    constexpr long L = static_cast<long>(64 * (N + 2));
    const long i0 = p.E - 1 > 1 ? p.E - 1 : 1;
    const auto table = wide::leading_limbs<two_over_pi_bits.size()>(two_over_pi_bits);
    const auto T = wide::bits_from<N + 2>(
        table, static_cast<long>(64 * two_over_pi_bits.size()) - (i0 - 1) - L);
    // x·2/π modulo 4 with L − 2 bits after the binary point: below the true
    // value by less than 2^(55−L) for the bits past the window and 2^(2−L)
    // for the truncation, together less than 2^54 units.
    const auto G = wide::bits_from<N + 2>(wide::multiply(T, p.M), i0 - p.E + 1);
    quadrant = static_cast<unsigned>(G[N + 1] >> 62);
    number<N + 2> D = G;
    D[N + 1] &= ~(limb{3} << 62);
    if (wide::bit(D, L - 3)) {  // at least a half: r negative, one quadrant on
      ++quadrant;
      r_negative = true;
      D = wide::negated(D);
      D[N + 1] &= ~(limb{3} << 62);
    }
    quadrant &= 3;
    // r = D·2^−(L−2)·π/2; relative error of D at most 2^54 over D, below
    // 2^(55 − length of D); π/4 cut to N limbs and the product add 2^(2−64N).
    const long length = L - wide::leading_zeros(D);
    if (length <= 56) return {0, false};  // this width cannot tell
    const wide_float<N> d = normalized<N>(D, -(L - 2));
    const auto pi_over_four = wide::leading_limbs<N>(pi_over_four_bits);
    r = normalized<N>(wide::multiply(d.mant, pi_over_four),
                      d.exponent + 1 - static_cast<long>(128 * N));
    // 1.25·(2^(55−length) + 2^(3−64N)) + 2^(5−64N) < 2^(56−length) + 2^(6−64N):
    // in units of the result's mant, 2^(56−length+64N) + 2^6.
    const long reduction_bits = 56 - length + static_cast<long>(64 * N);
    error_bits = (reduction_bits > 6 ? reduction_bits : 6) + 1;
  }

  // z = r² in fixed point, below the true value by at most a unit.
  const auto z = wide::bits_from<N>(wide::multiply(r.mant, r.mant),
                                    static_cast<long>(64 * N) + 2 - 2 * r.exponent);
  // cos(y) = sin(y + π/2): the quadrant of the sine that gives the wanted value.
  const unsigned which = (quadrant + (cosine ? 1 : 0)) & 3;
  const bool of_sine = (which & 1) == 0;  // sin r, else cos r
  constexpr long terms = (factorial_reaching(64 * N + 2) + 1) / 2;
  number<N> series = unit<N>();
  for (long k = terms; k >= 1; --k) {
    const limb divisor = of_sine ? static_cast<limb>((2 * k) * (2 * k + 1))
                                 : static_cast<limb>((2 * k - 1) * (2 * k));
    number<N> next = unit<N>();
    wide::subtract(next, wide::divide(fixed_product(z, series), divisor));
    series = next;
  }
  const wide_float<N> value =
      of_sine ? normalized<N>(wide::multiply(series, r.mant),
                              r.exponent - fraction_bits<N> - static_cast<long>(64 * N))
              : normalized<N>(series, -fraction_bits<N>);
  bool negative = which >= 2;
  if (of_sine && r_negative) negative = !negative;
  if (!cosine && p.negative) negative = !negative;
  return nearest_extended(value, error_bits, negative);
}

using attempt_function = rounded_math_detail::attempt (*)(double, bool);
constexpr attempt_function widths[] = {sine_or_cosine<4>, sine_or_cosine<8>, sine_or_cosine<16>};

// The attempts, each twice as wide as the one before, until one is certain.
// None has been found that needs more than the first; should one need more
// than the last, its nearest long double is given.
extended rounded(double x, bool cosine) {
  if (x == 0) return cosine ? 1 : extended{x};
  if (!std::isfinite(x)) return extended{x} - x;  // a not-a-number, as the C library's
  rounded_math_detail::attempt result{};
  for (const attempt_function width : widths) {
    result = width(x, cosine);
    if (result.certain) break;
  }
  return result.value;
}

rounded_math_detail::attempt attempt_at(double x, unsigned limbs, bool cosine) {
  if (x == 0) return {cosine ? 1 : extended{x}, true};
  if (!std::isfinite(x)) return {extended{x} - x, true};
  switch (limbs) {
    case 4:
      return sine_or_cosine<4>(x, cosine);
    case 8:
      return sine_or_cosine<8>(x, cosine);
    default:
      return sine_or_cosine<16>(x, cosine);
  }
}

// 2^f − 1 for |f| ≤ 1: the x87 unit's f2xm1, correctly rounded, for the
// exponential of the closed form (library_exp.h).
//
// 2^f − 1 = e^u − 1 with u = f·ln 2, |u| < 0.7, and e^u − 1 = u·S(u) with
// S(u) = 1 + u/2! + u²/3! + ... in [0.71, 1.45]: the product keeps the
// result's relative precision however small f is.

// f = ±M·2^E, M's top bit set, from an extended that is neither zero nor
// an infinity nor a not-a-number.
struct extended_parts_of {
  bool negative;
  limb M;
  long E;
};
extended_parts_of parts_of(const extended& f) {
  const extended_fields p = fields_of(f);
  long field = static_cast<long>(p.field);
  limb M = p.significand;
  if (field == 0) {  // subnormal: normalized here
    const int shift = __builtin_clzll(M);
    M <<= shift;
    field = 1 - shift;
  }
  return {p.negative, M, field - 16383 - 63};
}

namespace fast_exp2m1 {

using wide::double_limb;
constexpr long fraction = 124;

// 2^124/(j+1)!, each cut off below: under the true value by less than 2
// units.
constexpr int most_terms = 30;
struct factorial_table {
  double_limb inverse[most_terms + 1];
  constexpr factorial_table() : inverse() {
    double_limb f = double_limb{1} << fraction;
    for (int j = 0; j <= most_terms; ++j) {
      f /= static_cast<unsigned>(j + 1);
      inverse[j] = f;
    }
  }
};
constexpr factorial_table factorials{};

// For |u| < 2^-b, b = 0 to 66: the terms of S to keep so that the first one
// left out, below 2^(−b(n+1))/(n+2)!, is under 2^-120.
struct term_table {
  int terms[67];
  constexpr term_table() : terms() {
    for (int b = 0; b <= 66; ++b) {
      int n = 0;
      for (;;) {
        double factorial = 1;
        for (int j = 1; j <= n + 2; ++j) factorial *= j;
        int log2_factorial = 0;  // rounded down: the bound only grows
        for (double f = factorial; f >= 2; f /= 2) ++log2_factorial;
        if (-b * (n + 1) - log2_factorial < -120 || n == most_terms) break;
        ++n;
      }
      terms[b] = n;
    }
  }
};
constexpr term_table term_counts{};

double_limb to_wide(const number<2>& a) { return double_limb{a[1]} << 64 | a[0]; }
number<2> to_limbs(double_limb a) { return {static_cast<limb>(a), static_cast<limb>(a >> 64)}; }

rounded_math_detail::attempt exp2m1(const extended& f) {
  const extended_parts_of p = parts_of(f);
  // u = M·ln 2·2^(E−128), cut to 128 bits below its top one: under the
  // true value by less than 2^-126 of itself (ln 2's own 128 bits and the
  // cut).
  const number<3> product = wide::multiply(number<1>{p.M}, wide::leading_limbs<2>(ln2_bits));
  const wide_float<2> u = normalized<2>(product, p.E - 128);  // u = mant·2^(exponent − 128)
  // u in fixed point, for the series: u·2^124, cut off below.
  const double_limb fixed = to_wide(wide::bits_from<2>(u.mant, 4 - u.exponent));
  const long below = -u.exponent;  // |u| < 2^-below
  const int n = term_counts.terms[below >= 66 ? 66 : below];
  // S by Horner's rule: p_n = 1/(n+1)!, p_j = 1/(j+1)! ± u·p_(j+1). Each
  // step cuts the product off (a unit) on a constant 2 units low and hands
  // its error on times |u| < 0.7: 10 units in all; u's own error moves S by
  // less than a unit, and the terms left out are below 2^-120, 16 units.
  // Under 2^-119 in all, or 2^-118.5 of S.
  double_limb series = factorials.inverse[n];
  for (int j = n - 1; j >= 0; --j) {
    const double_limb term =
        to_wide(wide::bits_from<2>(wide::multiply(to_limbs(fixed), to_limbs(series)), fraction));
    series = p.negative ? factorials.inverse[j] - term : factorials.inverse[j] + term;
  }
  // u·S, cut to 128 bits: with the errors above, under 2^-118 of itself,
  // which is less than 2^10 units of its last place.
  const wide_float<2> value =
      normalized<2>(wide::multiply(u.mant, to_limbs(series)), u.exponent - 128 - fraction);
  const limb high = value.mant[1], low = value.mant[0];
  const limb half = limb{1} << 63;
  const limb from_half = low >= half ? low - half : half - low;
  const bool certain = from_half > (limb{1} << 10);
  // value = mant·2^(exponent − 128): high weighs 2^(exponent − 64).
  long field = value.exponent - 64 + 16383 + 63;
  limb significand = high + (low > half || (low == half && (high & 1)) ? 1 : 0);
  if (significand == 0) {
    significand = half;
    ++field;
  }
  if (field < 1) return {f, false};  // a subnormal result: the wide path
  return {extended_from_fields(p.negative, static_cast<unsigned>(field), significand), certain};
}

}  // namespace fast_exp2m1

// The wide path: the same at N limbs, S summed as the sine's series is, by
// Horner's rule with a division by each j: S = 1 ± u/2·(1 ± u/3·(1 ± ...)).
template <std::size_t N>
rounded_math_detail::attempt exp2m1_wide(const extended& f) {
  const extended_parts_of p = parts_of(f);
  const number<N + 2> product =
      wide::multiply(number<1>{p.M}, wide::leading_limbs<N + 1>(ln2_bits));
  const wide_float<N> u = normalized<N>(product, p.E - static_cast<long>(64 * (N + 1)));
  const number<N> fixed = wide::bits_from<N>(u.mant, 2 - u.exponent);
  constexpr long terms = factorial_reaching(64 * N + 2);
  number<N> series = unit<N>();
  for (long j = terms; j >= 1; --j) {
    const number<N> term = wide::divide(fixed_product(fixed, series), static_cast<limb>(j + 1));
    number<N> next = unit<N>();
    if (p.negative) {
      wide::subtract(next, term);
    } else {
      wide::add(next, term);
    }
    series = next;
  }
  // u is short of the true value by 2^(2−64N) of itself at most; S by 4
  // units of its fixed point (2 a step, handed on times |u|/2 < 0.35),
  // and the product by a unit: under 2^7 units of the last place.
  const wide_float<N> value = normalized<N>(
      wide::multiply(u.mant, series), u.exponent - static_cast<long>(64 * N) - fraction_bits<N>);
  return nearest_extended(value, 7, p.negative);
}

using exp2m1_function = rounded_math_detail::attempt (*)(const extended&);
constexpr exp2m1_function exp2m1_widths[] = {fast_exp2m1::exp2m1, exp2m1_wide<4>, exp2m1_wide<8>,
                                             exp2m1_wide<16>};

// Zeros, infinities and not-a-numbers, which need no series.
bool exp2m1_settled(const extended& f, extended& value) {
  const extended_fields p = fields_of(f);
  if (p.field == 0x7FFF || (p.field == 0 && p.significand == 0)) {
    value = f - 0;  // a zero keeps its sign, a not-a-number is made quiet
    if (p.field == 0x7FFF && p.significand == limb{1} << 63) value = p.negative ? -1 : f;
    return true;
  }
  return false;
}

}  // namespace

extended rounded_sin(double x) { return rounded(x, false); }
extended rounded_cos(double x) { return rounded(x, true); }

extended rounded_exp2m1(const extended& f) {
  extended value;
  if (exp2m1_settled(f, value)) return value;
  rounded_math_detail::attempt result{};
  for (const exp2m1_function width : exp2m1_widths) {
    result = width(f);
    if (result.certain) break;
  }
  return result.value;
}

namespace rounded_math_detail {
attempt sin_attempt(double x, unsigned limbs) { return attempt_at(x, limbs, false); }
attempt cos_attempt(double x, unsigned limbs) { return attempt_at(x, limbs, true); }
attempt exp2m1_attempt(const extended& f, unsigned limbs) {
  extended value;
  if (exp2m1_settled(f, value)) return {value, true};
  switch (limbs) {
    case 2:
      return fast_exp2m1::exp2m1(f);
    case 4:
      return exp2m1_wide<4>(f);
    case 8:
      return exp2m1_wide<8>(f);
    default:
      return exp2m1_wide<16>(f);
  }
}
attempt nearest_of(const std::array<std::uint64_t, 4>& mant, long exponent, long error_bits,
                   bool negative) {
  return nearest_extended(wide_float<4>{mant, exponent}, error_bits, negative);
}
}  // namespace rounded_math_detail

}  // namespace drag
