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
      rest[b / 64] &= ~(limb{1} << (b % 64));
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

// The exponential.
//
// e^x = 2^k·e^r with k the whole number nearest x/ln 2 and r = x − k·ln 2,
// |r| ≤ ln(2)/2 (no reduction, k = 0, for |x| below reduction_start), and
// e^r by its Taylor series in fixed point. Where the result is within
// 2^-66 of 1 it is 1; past the largest long double it is an infinity, and
// below half the smallest subnormal one it is 0.

constexpr double reduction_start = 0.35;
constexpr double tiny_exponent = 0x1p-66;   // e^x within half a unit of 1 below this
constexpr double overflow_from = 11357;     // e^11357 is past the largest long double
constexpr double underflow_below = -11500;  // e^-11500 is below 2^-16590

// |x|·2^fraction as an integer of N limbs: exact, for 2^-66 ≤ |x| and
// |x|·2^fraction < 2^(64N).
template <std::size_t N>
number<N> fixed_of(const double_parts& p, long fraction) {
  return wide::bits_from<N>(number<1>{p.M}, -(p.E + fraction));
}

// k, the whole number nearest x/ln 2, from the double product: off by one at
// most where x/ln 2 lies next to a half, which leaves |r| a little above
// ln(2)/2 and changes nothing else.
long reduction_count(double x) {
  if (!(std::fabs(x) >= reduction_start)) return 0;
  return static_cast<long>(std::nearbyint(x * 1.4426950408889634));
}

// |r| = |x − k·ln 2| as N limbs with `fraction` bits after the binary point
// (at most 2 before it), and whether r is negative; below the true value
// by at most |k| + 1 units of the last place (ln 2 cut off below).
template <std::size_t N>
number<N> reduced(const double_parts& p, long k, long fraction, bool& negative) {
  negative = p.negative;
  const number<N + 1> magnitude = fixed_of<N + 1>(p, fraction);
  if (k == 0) return wide::bits_from<N>(magnitude, 0);
  const auto ln2 = wide::bits_from<N + 1>(wide::leading_limbs<N + 2>(ln2_bits),
                                          static_cast<long>(64 * (N + 2)) - fraction);
  const auto multiple =
      wide::bits_from<N + 1>(wide::multiply(ln2, static_cast<limb>(k < 0 ? -k : k)), 0);
  number<N + 1> r = magnitude;
  if (wide::compare(magnitude, multiple) >= 0) {
    wide::subtract(r, multiple);
  } else {
    r = multiple;
    wide::subtract(r, magnitude);
    negative = !negative;
  }
  return wide::bits_from<N>(r, 0);
}

// The fast path, in 128-bit fixed point with 124 bits after the point.
namespace fast_exp {

using wide::double_limb;
constexpr long fraction = 124;

// 2^124/j!, each cut off below: under the true value by less than 2 units.
constexpr int most_terms = 28;
struct factorial_table {
  double_limb inverse[most_terms + 1];
  constexpr factorial_table() : inverse() {
    inverse[0] = double_limb{1} << fraction;
    for (int j = 1; j <= most_terms; ++j) inverse[j] = inverse[j - 1] / static_cast<unsigned>(j);
  }
};
constexpr factorial_table factorials{};

// For |r| < 2^-b, b = 0 to 66: the terms of the series to keep so that the
// first one left out, below 2^(−b(n+1))/(n+1)!, is under 2^-118.
struct term_table {
  int terms[67];
  constexpr term_table() : terms() {
    for (int b = 0; b <= 66; ++b) {
      int n = 0;
      for (;;) {
        double factorial = 1;
        for (int j = 1; j <= n + 1; ++j) factorial *= j;
        int log2_factorial = 0;  // rounded down: the bound only grows
        for (double f = factorial; f >= 2; f /= 2) ++log2_factorial;
        if (-b * (n + 1) - log2_factorial < -118 || n == most_terms) break;
        ++n;
      }
      terms[b] = n;
    }
  }
};
constexpr term_table term_counts{};

double_limb to_wide(const number<2>& a) { return double_limb{a[1]} << 64 | a[0]; }
number<2> to_limbs(double_limb a) { return {static_cast<limb>(a), static_cast<limb>(a >> 64)}; }

// a·b·2^-124, cut off below.
double_limb product(double_limb a, double_limb b) {
  return to_wide(wide::bits_from<2>(wide::multiply(to_limbs(a), to_limbs(b)), fraction));
}

rounded_math_detail::attempt exp(double x) {
  const double_parts p = parts_of(x);
  const long k = reduction_count(x);
  bool negative = false;
  const double_limb r = to_wide(reduced<2>(p, k, fraction, negative));
  if (r == 0) return {1, false};  // x a multiple of ln 2 to 124 bits: left to the wide path
  // e^±r by Horner's rule: p_n = 1/n!, p_j = 1/j! ± r·p_(j+1). Each step
  // cuts off the product (a unit) on a constant 2 units low, and hands its
  // error on times r ≤ 0.36: 5 units in all; the terms left out add 2^-118,
  // 64 units; r's error of |k| + 1 units, at most 2^14.1, moves e^r by 1.5
  // times as much. Under 2^15 units of 2^-124 together.
  const int binade =
      128 - (static_cast<limb>(r >> 64) != 0 ? __builtin_clzll(static_cast<limb>(r >> 64))
                                             : 64 + __builtin_clzll(static_cast<limb>(r)));
  const int below = static_cast<int>(fraction) - binade;  // r < 2^-below
  const int n = below >= 66 ? term_counts.terms[66] : term_counts.terms[below > 0 ? below : 0];
  double_limb series = factorials.inverse[n];
  for (int j = n - 1; j >= 0; --j) {
    const double_limb term = product(r, series);
    series = negative ? factorials.inverse[j] - term : factorials.inverse[j] + term;
  }
  // series in [0.69, 1.43]·2^124: its top bit is bit 123 or 124.
  const int shift = __builtin_clzll(static_cast<limb>(series >> 64));
  const double_limb normal = series << shift;
  const auto high = static_cast<limb>(normal >> 64);
  const auto low = static_cast<limb>(normal);
  // The error, under 2^15 units of 2^-124, is under 2^(15 + shift) units of
  // the low half: the nearest long double is certain where the low half is
  // further than that from a half.
  const limb half = limb{1} << 63;
  const limb from_half = low >= half ? low - half : half - low;
  const bool certain = from_half > (limb{1} << (15 + shift));
  // series·2^(k − 124) = normal·2^(k − 124 − shift): the significand high
  // weighs 2^(k − 60 − shift).
  long field = k - 60 - shift + 16383 + 63;
  limb significand = high + (low > half || (low == half && (high & 1)) ? 1 : 0);
  if (significand == 0) {
    significand = half;
    ++field;
  }
  if (field < 1 || field >= 0x7FFF) return {1, false};  // subnormal or infinite: the wide path
  return {extended_from_fields(false, static_cast<unsigned>(field), significand), certain};
}

}  // namespace fast_exp

// The wide path: the same reduction and series at N limbs, with 64N − 2
// bits after the point, the series summed as the sine's is: by Horner's
// rule with a division by each j, e^±r = 1 ± r(1 ± r/2(1 ± r/3(...))).
template <std::size_t N>
rounded_math_detail::attempt exp_wide(double x) {
  const double_parts p = parts_of(x);
  const long k = reduction_count(x);
  bool negative = false;
  const number<N> r = reduced<N>(p, k, fraction_bits<N>, negative);
  if (wide::is_zero(r)) return {1, false};
  constexpr long terms = factorial_reaching(64 * N + 2);
  number<N> series = unit<N>();
  for (long j = terms; j >= 1; --j) {
    const number<N> term = wide::divide(fixed_product(r, series), static_cast<limb>(j));
    number<N> next = unit<N>();
    if (negative) {
      wide::subtract(next, term);
    } else {
      wide::add(next, term);
    }
    series = next;
  }
  // Each step cuts off twice, 2 units, and hands its error on times
  // r/j ≤ 0.36: 4 units in all, the terms left out less than one; r's error
  // of |k| + 1 ≤ 2^14.1 units moves the series by 1.5 times as much: under
  // 2^15 units of 2^−(64N−2), and under 2^17 units of the normalized
  // number's last place.
  return nearest_extended(normalized<N>(series, k - fraction_bits<N>), 17, false);
}

// The answers that need no series: not-a-numbers, infinities, results that
// round to 1, to an infinity or to 0.
bool exp_settled(double x, extended& value) {
  if (!(x == x)) {
    value = extended{x};
  } else if (std::fabs(x) < tiny_exponent) {
    value = 1;
  } else if (x >= overflow_from) {
    value = extended{HUGE_VAL};
  } else if (x < underflow_below) {
    value = 0;
  } else {
    return false;
  }
  return true;
}

using exp_function = rounded_math_detail::attempt (*)(double);
constexpr exp_function exp_widths[] = {fast_exp::exp, exp_wide<4>, exp_wide<8>, exp_wide<16>};

}  // namespace

extended rounded_sin(double x) { return rounded(x, false); }
extended rounded_cos(double x) { return rounded(x, true); }

extended rounded_exp(double x) {
  extended value;
  if (exp_settled(x, value)) return value;
  rounded_math_detail::attempt result{};
  for (const exp_function width : exp_widths) {
    result = width(x);
    if (result.certain) break;
  }
  return result.value;
}

namespace rounded_math_detail {
attempt sin_attempt(double x, unsigned limbs) { return attempt_at(x, limbs, false); }
attempt cos_attempt(double x, unsigned limbs) { return attempt_at(x, limbs, true); }
attempt exp_attempt(double x, unsigned limbs) {
  extended value;
  if (exp_settled(x, value)) return {value, true};
  switch (limbs) {
    case 2:
      return fast_exp::exp(x);
    case 4:
      return exp_wide<4>(x);
    case 8:
      return exp_wide<8>(x);
    default:
      return exp_wide<16>(x);
  }
}
attempt nearest_of(const std::array<std::uint64_t, 4>& mant, long exponent, long error_bits,
                   bool negative) {
  return nearest_extended(wide_float<4>{mant, exponent}, error_bits, negative);
}
}  // namespace rounded_math_detail

}  // namespace drag
