// Six-significant-digit numbers as C printf "%.6g" writes them in the "C"
// locale, byte for byte, whatever locale the process has switched to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace drag {

// The longest text: "-1.23457e-308" (13 characters).
inline constexpr std::size_t max_general_length = 13;

// The text is written with whole 8-byte stores, so the output needs this
// much room past its end.
inline constexpr std::size_t general_slack = 16;

// A double rounded to six significant digits, not yet laid out.
struct general_decimal {
  // Zero is finite: the single digit 0 with exponent 0.
  // Whole words, not bytes: packed fields cost partial-register moves in the
  // loop that writes rows.
  enum class kind : int { finite, infinity, not_a_number };
  kind what;
  int negative;     // 1 for a set sign bit
  int significant;  // digits left once trailing zeros are dropped, 1..6
  int exponent;     // decimal exponent of the first digit
  std::uint64_t ascii;  // the six digits, first digit in the lowest byte
};

namespace detail {

// 10^0 .. 10^22, every one exact in a double.
inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-16 .. 10^27, each the double nearest to it: the thresholds between
// decimal exponents. Where a threshold is not exact, a value next to it may be
// given the exponent on the other side; it then rounds to 100000 either way.
inline constexpr double thresholds[] = {
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
    1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,  1e3,  1e4,  1e5,
    1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13, 1e14, 1e15, 1e16,
    1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24, 1e25, 1e26, 1e27};
inline constexpr int lowest_threshold = -16;

// "00" "01" ... "99".
inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline std::uint64_t pair_ascii(unsigned pair) {
  return static_cast<unsigned char>(digit_pairs[2 * pair]) |
         static_cast<std::uint64_t>(static_cast<unsigned char>(digit_pairs[2 * pair + 1])) << 8;
}

inline general_decimal finite(int negative, unsigned digits, int exponent) {
  if (digits >= 1000000) {  // 999999.5 and the like carry into a seventh digit
    digits /= 10;
    ++exponent;
  }
  const std::uint64_t ascii = pair_ascii(digits / 10000) | pair_ascii(digits / 100 % 100) << 16 |
                              pair_ascii(digits % 100) << 32;
  // Bytes that are not '0' survive the xor; the highest of them is the last
  // significant digit. The first digit is never 0.
  const std::uint64_t not_zero = ascii ^ 0x303030303030u;
  const int significant = (63 - __builtin_clzll(not_zero)) / 8 + 1;
  return {general_decimal::kind::finite, negative, significant, exponent, ascii};
}

// Zeros, infinities, not-a-numbers, exponents beyond 10^±22 and values at or
// near a decimal tie: everything the inline path leaves.
general_decimal decompose_rare(double v);

}  // namespace detail

// Rounds v to six significant digits, ties to even, as printf does. The fast
// path scales by an exact power of ten in one correctly rounded operation;
// where that rounding could decide the result (at or near a decimal tie) it
// refuses, and the exact conversion of the standard library answers instead.
inline general_decimal decompose(double v) {
  using namespace detail;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const unsigned biased = static_cast<unsigned>(bits >> 52) & 0x7ff;
  // Binary exponent, then floor(e2·log10 2): the decimal exponent, or one
  // less when a power of ten lies between 2^e2 and |v|. Only normal numbers
  // from 1e-16 to 1e26 here.
  const int e2 = static_cast<int>(biased) - 1023;
  int exponent = (e2 * 78913) >> 18;
  if (biased == 0 || exponent < -16 || exponent > 26) return decompose_rare(v);
  const int negative = static_cast<int>(bits >> 63);
  const double magnitude = negative ? -v : v;
  exponent += magnitude >= thresholds[exponent + 1 - lowest_threshold];
  const int k = 5 - exponent;
  const double scaled = k >= 0 ? magnitude * exact_powers[k] : magnitude / exact_powers[-k];
  // Adding 1.5·2^52 leaves one unit in the last place: the sum is scaled
  // rounded to an integer, and its low bits are that integer.
  constexpr double shift = 0x1.8p52;
  const double shifted = scaled + shift;
  const double rest = scaled - (shifted - shift);
  // The scaling error is below 2^-34 for a value under 2^20: only a rest
  // this close to a half could round the wrong way.
  constexpr double undecided = 0.5 - 0x1p-30;
  if (rest > undecided || rest < -undecided) return decompose_rare(v);
  std::uint64_t shifted_bits;
  std::memcpy(&shifted_bits, &shifted, sizeof shifted_bits);
  return finite(negative, static_cast<unsigned>(shifted_bits & 0xfffffff), exponent);
}

// The same through the exact conversion alone, for tests.
general_decimal decompose_exact(double v);

namespace detail {

inline bool is_fixed(const general_decimal& d) { return d.exponent >= -4 && d.exponent < 6; }

// The exponent form and the texts inf and nan.
std::size_t other_length(const general_decimal& d);
char* write_other(const general_decimal& d, char* p);

}  // namespace detail

// Length of the %g text: fixed notation when -4 <= exponent < 6, else
// d.ddddde+XX; trailing zeros and a bare point dropped.
inline std::size_t general_length(const general_decimal& d) {
  const std::size_t sign = d.negative ? 1 : 0;
  if (d.what != general_decimal::kind::finite || !detail::is_fixed(d))
    return sign + detail::other_length(d);
  const int e = d.exponent;
  const auto significant = static_cast<std::size_t>(d.significant);
  if (e < 0) return sign + 1 + static_cast<std::size_t>(-e) + significant;
  const auto whole = static_cast<std::size_t>(e + 1);
  return sign + whole + (significant > whole ? 1 + significant - whole : 0);
}

// Writes the text at p (which needs general_slack bytes of room past it) and
// returns its end.
inline char* write_general(const general_decimal& d, char* p) {
  auto store = [](char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); };
  *p = '-';
  p += d.negative;
  if (d.what != general_decimal::kind::finite || !detail::is_fixed(d))
    return detail::write_other(d, p);
  const int e = d.exponent;
  const int significant = d.significant;
  if (e < 0) {
    store(p, 0x3030303030302e30u);  // "0.000000"
    store(p + 1 - e, d.ascii);
    return p + 1 - e + significant;
  }
  // The digits, then the fraction digits again one place further right, with
  // the point stored between them.
  const int whole = e + 1;
  store(p, d.ascii);
  if (significant <= whole) return p + whole;
  store(p + whole + 1, d.ascii >> (8 * whole));
  p[whole] = '.';
  return p + significant + 1;
}

// v as "%.6g" writes it, at out (no NUL); returns the length.
inline std::size_t format_general(double v, char* out) {
  return static_cast<std::size_t>(write_general(decompose(v), out) - out);
}
inline std::size_t format_general_exact(double v, char* out) {
  return static_cast<std::size_t>(write_general(decompose_exact(v), out) - out);
}

// v right-aligned in a field of `width` characters (at most 24), as printf
// "%*.6g" writes it: a longer text is written whole and pushes the rest of
// the line right. Returns the end of the field. out needs room for
// max(width, 13) + general_slack bytes.
inline char* put_field(char* out, double v, int width) {
  const general_decimal d = decompose(v);
  const std::size_t length = general_length(d);
  const auto wide = static_cast<std::size_t>(width);
  const std::size_t pad = length < wide ? wide - length : 0;
  std::memset(out, ' ', 24);
  return write_general(d, out + pad);
}

}  // namespace drag
