/*
 * Writes doubles as "%.6g" does in two stages: a decompose function finds the sign, digits and
 * exponent, and write_general lays them out. decompose tries detail::decompose_fixed first, then
 * scales in extended precision, and turns to std::to_chars when the scaled value is too near a
 * half. general_length has to agree with write_general, as put_field_slow pads by the one and
 * writes with the other.
 */
#include "general_format.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace drag {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the formatter scales in x87 extended precision beyond 10^±22");

constexpr int lowest_power = -310;
constexpr long double extended_powers[] = {
#include "powers_of_ten.inc"
};

// Only for a NaN, a zero or an infinity: any other value would come out as an infinity. Only a NaN
// differs from itself.
general_decimal special(double v, int negative) {
  if (v != v) return {general_decimal::kind::not_a_number, negative, 0, 0, 0};
  if (v == 0) return {general_decimal::kind::finite, negative, 1, 0, '0'};
  return {general_decimal::kind::infinity, negative, 0, 0, 0};
}

// Scales |v| into [1e5, 1e6) by a power of ten in extended precision and
// rounds it to an integer. The power and the product are each rounded once
// to 64 bits, so the error is below 2^-43 for a result under 2^20. False at
// or near a half, where that error could decide.
bool scale_in_extended(double magnitude, int& exponent, unsigned& digits) {
  auto scaled_at = [magnitude](int e) {
    // The factor is 10^(5 - e), found by counting from lowest_power: for e = 300 it is 10^-295, at
    // index 15.
    return static_cast<long double>(magnitude) * extended_powers[5 - e - lowest_power];
  };
  long double scaled = scaled_at(exponent);
  // The caller's estimate can be one too small. 1.2e30 comes with 29 and scales to 1.2e6, so the
  // exponent becomes 30 and the value 1.2e5.
  if (scaled < 1e5L) scaled = scaled_at(--exponent);
  else if (scaled >= 1e6L) scaled = scaled_at(++exponent);
  // 2^63 leaves one unit in the last place of the 64-bit significand.
  constexpr long double shift = 0x1p63L;
  const long double shifted = scaled + shift;
  // What the rounding took off: 123456.7 is rounded to 123457 and leaves -0.3.
  const long double rest = scaled - (shifted - shift);
  constexpr long double undecided = 0.5L - 0x1p-30L;
  if (rest > undecided || rest < -undecided) return false;
  std::uint64_t significand;
  // The x87 format keeps its significand, leading one included, in the first eight bytes. The sum
  // lies between 2^63 and 2^64, so taking 2^63 away leaves the rounded integer.
  std::memcpy(&significand, &shifted, sizeof significand);
  digits = static_cast<unsigned>(significand - (std::uint64_t{1} << 63));
  return true;
}

}  // namespace

general_decimal decompose_exact(double v) {
  const int negative = std::signbit(v);
  // v - v is 0 for a finite number and a NaN for an infinity.
  if (v != v || v - v != 0 || v == 0) return special(v, negative);
  // "%.5e" rounds to the same six digits as "%.6g": d.ddddde±X...
  char text[32];
  const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 5).ptr;
  const char* p = negative ? text + 1 : text;
  unsigned digits = static_cast<unsigned>(p[0] - '0');
  // p[1] is the point and is passed over: 1.23457 gives 123457.
  for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<unsigned>(p[i] - '0');
  int exponent = 0;
  // from_chars accepts a leading minus but no plus, so a plus is skipped.
  std::from_chars(p[8] == '+' ? p + 9 : p + 8, end, exponent);
  return detail::finite(negative, digits, exponent);
}

general_decimal decompose(double v) {
  general_decimal d;
  if (detail::decompose_fixed(v, d)) return d;
  const int negative = std::signbit(v);
  if (v != v || v - v != 0 || v == 0) return special(v, negative);
  int binary_exponent = 0;
  std::frexp(v, &binary_exponent);  // v = f·2^binary_exponent, 0.5 <= |f| < 1
  // frexp's fraction starts at 0.5, hence the 1 taken off. The shift rounds down for negative
  // exponents too, where a division would round towards zero.
  int exponent = ((binary_exponent - 1) * 78913) >> 18;
  unsigned digits = 0;
  if (!scale_in_extended(std::fabs(v), exponent, digits)) return decompose_exact(v);
  return detail::finite(negative, digits, exponent);
}

std::size_t general_length(const general_decimal& d) {
  if (d.what != general_decimal::kind::finite) return static_cast<std::size_t>(d.negative) + 3;
  const int e = d.exponent;
  if (e >= -4 && e < 6) return detail::fixed_length(d);
  const int mantissa = d.significant > 1 ? 1 + d.significant : 1;
  // The 2 is for the "e" and its sign. "-1.23457e-308" counts 1 + 7 + 2 + 3 = 13.
  return static_cast<std::size_t>(d.negative + mantissa + 2 + (e >= 100 || e <= -100 ? 3 : 2));
}

char* write_general(const general_decimal& d, char* p) {
  if (d.what == general_decimal::kind::finite && d.exponent >= -4 && d.exponent < 6)
    return detail::write_fixed(d, p);
  *p = '-';
  // Without a sign p stays put, and the next store covers the minus.
  p += d.negative;
  if (d.what != general_decimal::kind::finite) {
    std::memcpy(p, d.what == general_decimal::kind::infinity ? "inf" : "nan", 3);
    return p + 3;
  }
  *p = static_cast<char>(d.ascii);
  if (d.significant > 1) {
    p[1] = '.';
    const std::uint64_t rest = d.ascii >> 8;
    // Eight bytes are stored however few digits count; the exponent then overwrites the surplus
    // right after the last significant digit.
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
  // The exponent has at least two digits, so 5 is written as 05.
  std::memcpy(p, detail::digit_pairs + 2 * magnitude, 2);
  return p + 2;
}

// No NUL is written; the returned length alone marks the end.
std::size_t format_general_exact(double v, char* out) {
  return static_cast<std::size_t>(write_general(decompose_exact(v), out) - out);
}

std::size_t detail::format_general_slow(double v, char* out) {
  return static_cast<std::size_t>(write_general(decompose(v), out) - out);
}

char* detail::put_field_slow(char* out, double v, int width) {
  const general_decimal d = decompose(v);
  const std::size_t length = general_length(d);
  const auto wide = static_cast<std::size_t>(width);
  // All 24 blanks are laid whatever the width, so out needs that room even for a narrow field, and
  // a wider field would not be blanked whole.
  std::memset(out, ' ', 24);
  return write_general(d, out + (length < wide ? wide - length : 0));
}

}  // namespace drag
