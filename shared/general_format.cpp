#include "general_format.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace drag {
namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the fast formatter scales in x87 extended precision");

constexpr int lowest_power = -310;
constexpr long double powers_of_ten[] = {
#include "powers_of_ten.inc"
};

long double power_of_ten(int e) { return powers_of_ten[e - lowest_power]; }

// "00" "01" ... "99": two digits per table look-up.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void put_pair(char* out, unsigned pair) { std::memcpy(out, digit_pairs + 2 * pair, 2); }

// Lays out six significant digits d (with `significant` of them left once
// trailing zeros are dropped) and the decimal exponent of the first digit,
// following %g: fixed notation when -4 <= exponent < 6, else d.ddddde+XX.
char* lay_out(char* p, const char* d, int significant, int exponent) {
  if (exponent < -4 || exponent >= 6) {
    *p++ = d[0];
    if (significant > 1) {
      *p++ = '.';
      std::memcpy(p, d + 1, 5);
      p += significant - 1;
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
    if (magnitude >= 100) {
      *p++ = static_cast<char>('0' + magnitude / 100);
      magnitude %= 100;
    }
    put_pair(p, magnitude);
    return p + 2;
  }
  if (exponent >= 0) {
    const int whole = exponent + 1;
    std::memcpy(p, d, 6);
    p += whole;
    if (significant > whole) {
      // Move the fraction one place right to make room for the point.
      std::memmove(p + 1, p, static_cast<std::size_t>(6 - whole));
      *p = '.';
      p += 1 + (significant - whole);
    }
    return p;
  }
  *p++ = '0';
  *p++ = '.';
  for (int zeros = -exponent - 1; zeros > 0; --zeros) *p++ = '0';
  std::memcpy(p, d, 6);
  return p + significant;
}

}  // namespace

std::size_t format_general_exact(double v, char* out) {
  // std::to_chars with a precision is specified as printf in the "C" locale
  // and, unlike snprintf, never looks at the current locale.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  const auto length = static_cast<std::size_t>(result.ptr - text);
  std::memcpy(out, text, length);
  return length;
}

std::size_t format_general(double v, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char* p = out;
  if (bits >> 63) *p++ = '-';
  const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7ff;
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff) {
    std::memcpy(p, fraction ? "nan" : "inf", 3);
    return static_cast<std::size_t>(p + 3 - out);
  }
  if (biased == 0 && fraction == 0) {
    *p++ = '0';
    return static_cast<std::size_t>(p - out);
  }

  // Binary exponent of the leading bit, then a first guess at the decimal one:
  // floor(e2 * log10(2)), possibly one off; the checks below settle it.
  const int e2 = biased ? static_cast<int>(biased) - 1023
                        : -1074 + (63 - __builtin_clzll(fraction));
  int exponent = (e2 * 78913) >> 18;

  const long double magnitude = v < 0 ? -static_cast<long double>(v) : static_cast<long double>(v);
  // Both the power and the product are rounded once to 64 bits, so `scaled`
  // is within 2^-43 of the exact |v| * 10^(5 - exponent), a number below 2^20.
  long double scaled = magnitude * power_of_ten(5 - exponent);
  if (scaled < 1e5L) {
    --exponent;
    scaled = magnitude * power_of_ten(5 - exponent);
  } else if (scaled >= 1e6L) {
    ++exponent;
    scaled = magnitude * power_of_ten(5 - exponent);
  }

  // Adding 2^63 leaves one unit in the last place: the sum is scaled rounded
  // to an integer, and its significand bits are that integer plus 2^63.
  constexpr long double two_to_63 = 0x1p63L;
  const long double shifted = scaled + two_to_63;
  const long double rest = scaled - (shifted - two_to_63);
  // Too close to a half for the scaling error to tell which way it rounds.
  if (rest > 0.5L - 0x1p-32L || rest < -0.5L + 0x1p-32L) return format_general_exact(v, out);
  std::uint64_t significand;
  std::memcpy(&significand, &shifted, sizeof significand);
  auto digits = static_cast<unsigned>(significand - (std::uint64_t{1} << 63));
  if (digits >= 1000000) {  // 999999.5 and the like carry into a seventh digit
    digits /= 10;
    ++exponent;
  }

  char d[6];
  put_pair(d, digits / 10000);
  put_pair(d + 2, digits / 100 % 100);
  put_pair(d + 4, digits % 100);
  int significant = 6;
  while (d[significant - 1] == '0') --significant;
  return static_cast<std::size_t>(lay_out(p, d, significant, exponent) - out);
}

}  // namespace drag
