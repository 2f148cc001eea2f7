#include "general_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace drag {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the formatter scales extreme exponents in x87 extended precision");

constexpr int lowest_power = -310;
constexpr long double extended_powers[] = {
#include "powers_of_ten.inc"
};

// The inline path's scaling in extended precision, for every exponent. The
// power and the product are each rounded once to 64 bits, so the error is
// below 2^-43 for a value under 2^20. False where that could decide.
bool scale_in_extended(double magnitude, int& exponent, unsigned& digits) {
  auto scaled_at = [magnitude](int e) {
    return static_cast<long double>(magnitude) * extended_powers[5 - e - lowest_power];
  };
  long double scaled = scaled_at(exponent);
  if (scaled < 1e5L) scaled = scaled_at(--exponent);
  else if (scaled >= 1e6L) scaled = scaled_at(++exponent);
  // 2^63 leaves one unit in the last place of the 64-bit significand.
  constexpr long double shift = 0x1p63L;
  const long double shifted = scaled + shift;
  const long double rest = scaled - (shifted - shift);
  constexpr long double undecided = 0.5L - 0x1p-30L;
  if (rest > undecided || rest < -undecided) return false;
  std::uint64_t significand;
  std::memcpy(&significand, &shifted, sizeof significand);
  digits = static_cast<unsigned>(significand - (std::uint64_t{1} << 63));
  return true;
}

general_decimal special(double v, int negative) {
  if (v != v) return {general_decimal::kind::not_a_number, negative, 0, 0, 0};
  if (v == 0) return {general_decimal::kind::finite, negative, 1, 0, '0'};
  return {general_decimal::kind::infinity, negative, 0, 0, 0};
}

}  // namespace

general_decimal decompose_exact(double v) {
  const int negative = std::signbit(v);
  if (v != v || v - v != 0 || v == 0) return special(v, negative);
  // "%.5e" rounds to the same six digits as "%.6g": d.ddddde±X...
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 5).ptr;
  const char* p = negative ? text + 1 : text;
  unsigned digits = static_cast<unsigned>(p[0] - '0');
  for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<unsigned>(p[i] - '0');
  int exponent = 0;
  std::from_chars(p[8] == '+' ? p + 9 : p + 8, end, exponent);
  return detail::finite(negative, digits, exponent);
}

general_decimal detail::decompose_rare(double v) {
  const int negative = std::signbit(v);
  if (v != v || v - v != 0 || v == 0) return special(v, negative);
  int exponent = 0;
  std::frexp(v, &exponent);  // v = f·2^exponent with 0.5 <= |f| < 1
  exponent = ((exponent - 1) * 78913) >> 18;
  unsigned digits = 0;
  if (!scale_in_extended(std::fabs(v), exponent, digits)) return decompose_exact(v);
  return finite(negative, digits, exponent);
}

std::size_t detail::other_length(const general_decimal& d) {
  if (d.what != general_decimal::kind::finite) return 3;
  const int e = d.exponent;
  const std::size_t mantissa = d.significant > 1 ? 1 + static_cast<std::size_t>(d.significant) : 1;
  return mantissa + 2 + (e >= 100 || e <= -100 ? 3 : 2);
}

char* detail::write_other(const general_decimal& d, char* p) {
  if (d.what != general_decimal::kind::finite) {
    std::memcpy(p, d.what == general_decimal::kind::infinity ? "inf" : "nan", 3);
    return p + 3;
  }
  *p = static_cast<char>(d.ascii);
  if (d.significant > 1) {
    p[1] = '.';
    const std::uint64_t rest = d.ascii >> 8;
    std::memcpy(p + 2, &rest, sizeof rest);
    p += d.significant + 1;
  } else {
    p += 1;
  }
  const int e = d.exponent;
  p[0] = 'e';
  p[1] = e < 0 ? '-' : '+';
  p += 2;
  unsigned magnitude = static_cast<unsigned>(e < 0 ? -e : e);
  if (magnitude >= 100) {
    *p++ = static_cast<char>('0' + magnitude / 100);
    magnitude %= 100;
  }
  std::memcpy(p, digit_pairs + 2 * magnitude, 2);
  return p + 2;
}

}  // namespace drag
