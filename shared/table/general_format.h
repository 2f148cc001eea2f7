// Six-significant-digit numbers as C printf "%.6g" writes them in the "C"
// locale, byte for byte, whatever locale the process has switched to.
//
// Three layers: a double is first rounded to six digits and a decimal
// exponent (general_decimal), then laid out in fixed or exponent notation,
// then padded into its field. An inline fast path covers what the tables
// hold nearly always: normal numbers whose text is in fixed notation and far
// from a decimal tie. Everything else takes the out-of-line general path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

// On x86, SSE2, which every amd64 processor has; the one SSSE3 instruction
// used is written out below. Other processors lay out every field with plain
// stores.
#if defined(__x86_64__) || defined(__i386__)
#define DRAG_TABLES_BYTE_SHUFFLES 1
#include <emmintrin.h>
#endif

namespace drag {

// How a field's text is put in place: with plain stores, on any processor,
// or with SSSE3 byte shuffles, on those that have them. The bytes are the
// same.
enum class field_layout { plain, shuffled };

// The longest text: "-1.23457e-308" (13 characters).
inline constexpr std::size_t max_general_length = 13;

// Texts are written with whole 8-byte stores, so the output needs this much
// room past the end of what is written.
inline constexpr std::size_t general_slack = 16;

// A double rounded to six significant digits, not yet laid out. Whole words,
// not bytes: packed fields cost partial-register moves in the row loop.
struct general_decimal {
  enum class kind : int { finite, infinity, not_a_number };  // zero is finite
  kind what;
  int negative;         // 1 for a set sign bit
  int significant;      // digits left once trailing zeros are dropped, 1..6
  int exponent;         // decimal exponent of the first digit
  std::uint64_t ascii;  // the six digits, first digit in the lowest byte
};

// Rounds v to six significant digits, ties to even, as printf does: scaling
// by powers of ten accurate enough that rounding cannot go the wrong way,
// and the standard library's exact conversion at or near a decimal tie.
general_decimal decompose(double v);
// The same through the exact conversion alone, for tests.
general_decimal decompose_exact(double v);

// Length of the %g text: fixed notation when -4 <= exponent < 6, else
// d.ddddde+XX; trailing zeros and a bare point dropped.
std::size_t general_length(const general_decimal& d);
// Writes the text at p (general_slack bytes of room past it); returns its end.
char* write_general(const general_decimal& d, char* p);

namespace detail {

// 10^0 .. 10^22, every one exact in a double.
inline constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-323 .. 10^309, each the double nearest to it: the thresholds between
// decimal exponents. Where a threshold is not exact, a value next to it may
// be given the exponent on the other side; it then rounds to 100000 either way.
inline constexpr double thresholds[] = {
#include "decimal_thresholds.inc"
};
inline constexpr int lowest_threshold = -323;

// The binades [2^b, 2^(b+1)) of the numbers written in fixed notation, 2^-14
// to 2^20. Each holds numbers of one decimal exponent e0 = floor(b·log10 2),
// or of two when 10^(e0+1) lies inside it. For each: e0, that threshold, and
// the exact powers 10^(5-e) that scale a number of either exponent to six
// digits before the point; a not-a-number where that exponent takes the
// exponent form, so that the scaled value fails the rounding test.
struct binade {
  double threshold;
  double scale[2];  // below the threshold, and from it on
  int exponent;
};
inline constexpr int lowest_binade = -14;
struct binade_table {
  binade entries[34];
  constexpr binade_table() : entries() {
    for (int i = 0; i < 34; ++i) {
      const int e0 = ((lowest_binade + i) * 78913) >> 18;
      binade& b = entries[i];
      b.threshold = thresholds[e0 + 1 - lowest_threshold];
      b.exponent = e0;
      for (int above = 0; above < 2; ++above) {
        const int e = e0 + above;
        b.scale[above] =
            e >= -4 && e <= 5 ? exact_powers[5 - e] : std::numeric_limits<double>::quiet_NaN();
      }
    }
  }
};
inline constexpr binade_table binades{};

// "000" .. "999" as three ASCII bytes each, in the low bytes of a word.
struct three_digit_table {
  std::uint32_t groups[1000];
  constexpr three_digit_table() : groups() {
    for (unsigned i = 0; i < 1000; ++i)
      groups[i] = (0x30 + i / 100) | (0x30 + i / 10 % 10) << 8 | (0x30 + i % 10) << 16;
  }
};
inline constexpr three_digit_table three_digits{};

// Six digits (with a possible carry into a seventh) and their exponent.
inline general_decimal finite(int negative, unsigned digits, int exponent) {
  if (digits >= 1000000) {  // 999999.5 and the like carry into a seventh digit
    digits /= 10;
    ++exponent;
  }
  const unsigned high = digits / 1000;
  const std::uint64_t ascii =
      three_digits.groups[high] | std::uint64_t{three_digits.groups[digits - high * 1000]} << 24;
  // Bytes that are not '0' survive the xor; the highest of them is the last
  // significant digit. The first digit is never 0.
  const int significant = (63 - __builtin_clzll(ascii ^ 0x303030303030u)) / 8 + 1;
  return {general_decimal::kind::finite, negative, significant, exponent, ascii};
}

// The fast path: true, with d set, for a normal v whose text is in fixed
// notation and not at or near a decimal tie.
inline bool decompose_fixed(double v, general_decimal& d) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const unsigned binade_index = static_cast<unsigned>(bits >> 52 & 0x7ff) - (1023 + lowest_binade);
  if (binade_index >= std::size(binades.entries)) return false;
  const binade& b = binades.entries[binade_index];
  const double magnitude = __builtin_fabs(v);
  const bool above = magnitude >= b.threshold;
  const int exponent = b.exponent + (above ? 1 : 0);
  // One correctly rounded operation with an exact power: the error is below
  // 2^-34 for a result under 2^20.
  const double scaled = magnitude * (above ? b.scale[1] : b.scale[0]);
  // Adding 1.5·2^52 leaves one unit in the last place: the sum is scaled
  // rounded to an integer, and its low bits are that integer.
  constexpr double shift = 0x1.8p52;
  const double shifted = scaled + shift;
  const double rest = scaled - (shifted - shift);
  // Only a rest this close to a half could round the wrong way. A
  // not-a-number scale, outside fixed notation, fails the test too.
  constexpr double undecided = 0.5 - 0x1p-30;
  if (!(__builtin_fabs(rest) <= undecided)) return false;
  std::uint64_t shifted_bits;
  std::memcpy(&shifted_bits, &shifted, sizeof shifted_bits);
  d = finite(static_cast<int>(bits >> 63), static_cast<unsigned>(shifted_bits & 0xfffffff),
             exponent);
  return d.exponent <= 5;  // a carry may have made it 6: exponent notation
}

// Fixed notation, exponent -4 to 5.
inline std::size_t fixed_length(const general_decimal& d) {
  const int e = d.exponent;
  const int significant = d.significant;
  const int whole = e + 1;
  const int length =
      e < 0 ? 1 - e + significant : whole + (significant > whole ? 1 + significant - whole : 0);
  return static_cast<std::size_t>(d.negative + length);
}

inline char* write_fixed(const general_decimal& d, char* p) {
  auto store = [](char* at, std::uint64_t word) { std::memcpy(at, &word, sizeof word); };
  *p = '-';
  p += d.negative;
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

// A fixed-notation text right-aligned in a field that holds it, in either
// layout (the shuffled one only where shuffled_fields says the processor
// has SSSE3). Each writes the text from its end, so that the next field's
// position does not wait for this one's length and the fields of a row are
// formatted side by side rather than one after another.
inline char* put_fixed_field_plain(char* out, const general_decimal& d, int width, int apart) {
  const std::size_t length = fixed_length(d);
  const auto wide = static_cast<std::size_t>(width);
  std::memset(out, ' ', 24);
  if (__builtin_expect(length + static_cast<std::size_t>(apart) <= wide, 1)) {
    write_fixed(d, out + (wide - length));
    return out + wide;
  }
  // Too long for its field: written whole, behind a blank where it follows
  // another field.
  return write_fixed(d, out + apart);
}

#ifdef DRAG_TABLES_BYTE_SHUFFLES
// For the byte shuffles: for each exponent, digit count and sign, the source
// of every byte of the text right-aligned at byte 16, with blanks before it
// and in bytes 16 to 31. The source bytes are the six digits, then '.', '-',
// '0' and a blank.
struct fixed_layout_table {
  alignas(64) unsigned char shuffles[10][6][2][32];

  constexpr fixed_layout_table() : shuffles() {
    constexpr unsigned char point = 6, minus = 7, zero = 8, blank = 9;
    for (int e = -4; e <= 5; ++e)
      for (int significant = 1; significant <= 6; ++significant)
        for (int negative = 0; negative < 2; ++negative) {
          unsigned char text[16] = {};
          int length = 0;
          if (negative) text[length++] = minus;
          if (e < 0) {  // 0.000ddd
            text[length++] = zero;
            text[length++] = point;
            for (int i = 0; i < -e - 1; ++i) text[length++] = zero;
            for (int i = 0; i < significant; ++i) text[length++] = static_cast<unsigned char>(i);
          } else {  // ddd or ddd.ddd
            for (int i = 0; i <= e; ++i) text[length++] = static_cast<unsigned char>(i);
            if (significant > e + 1) {
              text[length++] = point;
              for (int i = e + 1; i < significant; ++i)
                text[length++] = static_cast<unsigned char>(i);
            }
          }
          unsigned char* shuffle = shuffles[e + 4][significant - 1][negative];
          for (int j = 0; j < 32; ++j) shuffle[j] = blank;
          for (int j = 0; j < length; ++j) shuffle[16 - length + j] = text[j];
        }
  }
};
inline constexpr fixed_layout_table fixed_layouts{};

// SSSE3's pshufb: byte i of the result is the byte of `source` that byte i
// of `selectors` names. Written as the instruction itself: the intrinsic
// would have every function that uses it built for SSSE3 alone, and those
// could not be inlined into the row loops, which are built for any amd64
// processor, so that each row would cost a call. Run only where
// shuffled_fields is set.
inline __m128i shuffle_bytes(__m128i source, __m128i selectors) {
#ifdef __AVX__
  asm("vpshufb %2, %1, %0" : "=x"(source) : "x"(source), "x"(selectors));
#else
  asm("pshufb %1, %0" : "+x"(source) : "x"(selectors));
#endif
  return source;
}

inline char* put_fixed_field_shuffled(char* out, const general_decimal& d, int width, int apart) {
  // No fixed text is longer than 12 characters.
  if (__builtin_expect(width < 13 && fixed_length(d) + static_cast<std::size_t>(apart) >
                                         static_cast<std::size_t>(width),
                       0)) {
    // Too long for its field: written whole, behind a blank where it follows
    // another field.
    *out = ' ';
    return write_fixed(d, out + apart);
  }
  const unsigned char* shuffle =
      fixed_layouts.shuffles[d.exponent + 4][d.significant - 1][d.negative];
  const __m128i source = _mm_or_si128(_mm_cvtsi64_si128(static_cast<long long>(d.ascii)),
                                      _mm_set_epi64x(0x2030, 0x2d2e000000000000));
  auto load = [](const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  auto store = [](char* at, __m128i bytes) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
  };
  if (width <= 16) {
    // Loaded from byte 16 - width, the shuffle puts the text's end at byte
    // `width`, with blanks after it up to byte 16 that the next field
    // overwrites.
    store(out, shuffle_bytes(source, load(shuffle + 16 - width)));
  } else {
    store(out, _mm_set1_epi8(' '));
    store(out + width - 16, shuffle_bytes(source, load(shuffle)));
  }
  return out + width;
}
#else
// No byte shuffles on this processor: shuffled_fields is never set.
inline char* put_fixed_field_shuffled(char* out, const general_decimal& d, int width, int apart) {
  return put_fixed_field_plain(out, d, width, apart);
}
#endif

// True where the processor has SSSE3: asked once, as the program starts
// (table/processor_*.cpp).
extern const bool shuffled_fields;

std::size_t format_general_slow(double v, char* out);
char* put_field_slow(char* out, double v, int width, int apart);

}  // namespace detail

// v as "%.6g" writes it, at out (general_slack bytes of room past the text,
// no NUL); returns the length.
inline std::size_t format_general(double v, char* out) {
  general_decimal d;
  if (__builtin_expect(!detail::decompose_fixed(v, d), 0))
    return detail::format_general_slow(v, out);
  return static_cast<std::size_t>(detail::write_fixed(d, out) - out);
}

// The exact conversion alone, for tests.
std::size_t format_general_exact(double v, char* out);

// v right-aligned in a field of `width` characters (at most 24), as printf
// "%*.6g" writes it: a longer text is written whole and pushes the rest of
// the line right. A field that follows another on its line (`apart` 1, not
// 0) keeps at least one blank before its text, so that a text as long as the
// width or longer does not run into the number before it: every line then
// splits on white space into its numbers. Returns the end of the field. out
// needs room for max(width, 14) + general_slack bytes.
//
// Plain stores unless told otherwise; field_layout::shuffled only where
// detail::shuffled_fields says the processor has SSSE3.
template <field_layout how = field_layout::plain>
inline char* put_field(char* out, double v, int width, int apart = 0) {
  general_decimal d;
  if (__builtin_expect(!detail::decompose_fixed(v, d), 0))
    return detail::put_field_slow(out, v, width, apart);
  if constexpr (how == field_layout::shuffled) {
    return detail::put_fixed_field_shuffled(out, d, width, apart);
  } else {
    return detail::put_fixed_field_plain(out, d, width, apart);
  }
}

}  // namespace drag
