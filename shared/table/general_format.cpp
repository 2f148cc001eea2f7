#include "table/general_format.h"

#include "table/general_format_exact.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace drag {
namespace {

__extension__ typedef unsigned __int128 uint128;

struct power_of_ten {
  std::uint64_t significand;  // 10^k >= significand·2^exponent, top bit set
  int exponent;
};
constexpr int lowest_power = -310;
constexpr power_of_ten powers_of_ten[] = {
#include "powers_of_ten.inc"
};

general_decimal special(double v, int negative) {
  if (v != v) return {general_decimal::kind::not_a_number, negative, 0, 0, 0};
  if (v == 0) return {general_decimal::kind::finite, negative, 1, 0, '0'};
  return {general_decimal::kind::infinity, negative, 0, 0, 0};
}

// |v| = M·2^q with 2^63 <= M < 2^64, scaled into [1e5, 1e6) by the power of
// ten for `exponent` (moved by one where the guess was off) and rounded to an
// integer. The top 64 bits of the 128-bit product of M and the power's 64
// bits leave 43 to 47 bits of fraction. They fall short of the exact
// product by less than 2^-42: under one unit of the dropped low half
// (2^-43 at most), and the part of 10^k below the power's 64 bits (under
// 2^-63 of it, so under 2^-43 of a number below 2^20). False within 2^-32
// of a half, where the exact conversion decides.
bool scale_exactly(std::uint64_t M, int q, int& exponent, unsigned& digits) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const power_of_ten& p = powers_of_ten[5 - exponent - lowest_power];
    const auto top = static_cast<std::uint64_t>(static_cast<uint128>(M) * p.significand >> 64);
    // The scaled value is top·2^-fraction_bits.
    const int fraction_bits = -(q + p.exponent + 64);
    if (fraction_bits <= 0 || fraction_bits >= 64) return false;  // never for a double
    const std::uint64_t whole = top >> fraction_bits;
    if (whole >= 1000000) {
      ++exponent;
      continue;
    }
    if (whole < 100000) {
      --exponent;
      continue;
    }
    // The fraction with its first bit (one half) at bit 63.
    const std::uint64_t fraction = top << (64 - fraction_bits);
    // Its distance from a half (one less below it) without a branch, which a
    // random value would take either way as often: the difference from a
    // half, flipped where it wrapped around.
    const std::uint64_t offset = fraction - (std::uint64_t{1} << 63);
    const std::uint64_t from_half = offset ^ (0 - (offset >> 63));
    if (from_half < (std::uint64_t{1} << 32)) return false;
    digits = static_cast<unsigned>(whole + (fraction >> 63));
    return true;
  }
  return false;
}

// Everything the inline fixed-notation path leaves: zeros, infinities,
// not-a-numbers, subnormals, the exponent form, and decimal ties.
general_decimal decompose_general(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int negative = static_cast<int>(bits >> 63);
  const int biased = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7ff || (biased == 0 && fraction == 0)) return special(v, negative);
  const std::uint64_t m = biased ? fraction | std::uint64_t{1} << 52 : fraction;
  const int shift = __builtin_clzll(m);
  const int q = (biased ? biased - 1075 : -1074) - shift;
  // |v| lies in [2^(q+63), 2^(q+64)): floor((q + 63)·log10 2) is its decimal
  // exponent or one less, and a power of ten between them tells which. Next
  // to an inexact power the guess may be one off; the scaling then moves it.
  int exponent = ((q + 63) * 78913) >> 18;
  exponent += __builtin_fabs(v) >= detail::thresholds[exponent + 1 - detail::lowest_threshold];
  unsigned digits = 0;
  if (!scale_exactly(m << shift, q, exponent, digits)) return decompose_exact(v);
  return detail::finite(negative, digits, exponent);
}

}  // namespace

general_decimal decompose_exact(double v) {
  const int negative = std::signbit(v);
  if (v != v || v - v != 0 || v == 0) return special(v, negative);
  // "%.5e" rounds to the same six digits as "%.6g": d.ddddde±X...
  char text[32];
#ifdef __cpp_lib_to_chars
  const char* end =
      std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 5).ptr;
#else
  // A C++ library without to_chars for doubles (libc++ before 14, as
  // Emscripten has it): the C library's, which no locale switch reaches in
  // the builds that have such a library (WebAssembly has no console).
  const char* end = text + std::snprintf(text, sizeof text, "%.5e", v);
#endif
  const char* p = negative ? text + 1 : text;
  unsigned digits = static_cast<unsigned>(p[0] - '0');
  for (int i = 2; i < 7; ++i) digits = digits * 10 + static_cast<unsigned>(p[i] - '0');
  int exponent = 0;
  std::from_chars(p[8] == '+' ? p + 9 : p + 8, end, exponent);
  return detail::finite(negative, digits, exponent);
}

general_decimal decompose(double v) {
  general_decimal d;
  if (detail::decompose_fixed(v, d)) return d;
  return decompose_general(v);
}

namespace {

// "e+00" .. "e+324" and "e-00" .. "e-324": the exponent's text in the low
// bytes, its length in the top byte.
struct exponent_table {
  std::uint64_t texts[2][325];
  constexpr exponent_table() : texts() {
    for (int sign = 0; sign < 2; ++sign) {
      for (unsigned e = 0; e < 325; ++e) {
        std::uint64_t text = 'e' | std::uint64_t{sign ? 0x2du : 0x2bu} << 8;  // '-', '+'
        unsigned length = 4;
        if (e >= 100) {
          text |= std::uint64_t{'0' + e / 100} << 16 | std::uint64_t{'0' + e / 10 % 10} << 24 |
                  std::uint64_t{'0' + e % 10} << 32;
          length = 5;
        } else {
          text |= std::uint64_t{'0' + e / 10} << 16 | std::uint64_t{'0' + e % 10} << 24;
        }
        texts[sign][e] = text | std::uint64_t{length} << 56;
      }
    }
  }
};
constexpr exponent_table exponent_texts{};

bool is_fixed(const general_decimal& d) { return d.exponent >= -4 && d.exponent < 6; }

std::uint64_t exponent_text(int exponent) {
  return exponent_texts.texts[exponent < 0][exponent < 0 ? -exponent : exponent];
}

}  // namespace

std::size_t general_length(const general_decimal& d) {
  if (d.what != general_decimal::kind::finite) return static_cast<std::size_t>(d.negative) + 3;
  if (is_fixed(d)) return detail::fixed_length(d);
  const int mantissa = d.significant > 1 ? 1 + d.significant : 1;
  return static_cast<std::size_t>(d.negative + mantissa) + (exponent_text(d.exponent) >> 56);
}

char* write_general(const general_decimal& d, char* p) {
  if (d.what == general_decimal::kind::finite && is_fixed(d)) return detail::write_fixed(d, p);
  *p = '-';
  p += d.negative;
  if (d.what != general_decimal::kind::finite) {
    std::memcpy(p, d.what == general_decimal::kind::infinity ? "inf" : "nan", 3);
    return p + 3;
  }
  // d.ddddd, the point and fraction stored even for a single digit: the
  // exponent then overwrites them.
  auto store = [](char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); };
  *p = static_cast<char>(d.ascii);
  p[1] = '.';
  store(p + 2, d.ascii >> 8);
  p += d.significant > 1 ? d.significant + 1 : 1;
  const std::uint64_t exponent = exponent_text(d.exponent);
  store(p, exponent);
  return p + (exponent >> 56);
}

std::size_t format_general_exact(double v, char* out) {
  return static_cast<std::size_t>(write_general(decompose_exact(v), out) - out);
}

std::size_t detail::format_general_slow(double v, char* out) {
  return static_cast<std::size_t>(write_general(decompose_general(v), out) - out);
}

char* detail::put_field_slow(char* out, double v, int width, int apart) {
  const general_decimal d = decompose_general(v);
  const std::size_t length = general_length(d);
  const auto wide = static_cast<std::size_t>(width);
  std::memset(out, ' ', 24);
  const auto gap = static_cast<std::size_t>(apart);
  return write_general(d, out + (length + gap <= wide ? wide - length : gap));
}

}  // namespace drag
