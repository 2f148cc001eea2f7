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
// used is written out below, and the AVX2 intrinsics are used only in
// functions built for AVX2 (put_fields_wide and what it uses), which run
// only where the processor has it. Other processors lay out every field with
// plain stores.
#if defined(__x86_64__) || defined(__i386__)
#define DRAG_TABLES_BYTE_SHUFFLES 1
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace drag {

// How a field's text is put in place: with plain stores, on any processor;
// with SSSE3 byte shuffles, on those that have them; or, for a row's fields,
// with the digits of four numbers found at once in AVX2's 256-bit registers
// and each text shuffled into place, on processors with AVX2. The bytes are
// the same.
enum class field_layout { plain, shuffled, wide };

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
// shuffled_fields is set. `vex`: in its AVX form, for code built for AVX,
// where the older form would meet 256-bit registers in use and cost a
// change of the processor's state each time (about 100 ns a shuffle on
// this project's machine).
#ifdef __AVX__
inline constexpr bool built_for_avx = true;
#else
inline constexpr bool built_for_avx = false;
#endif
template <bool vex = built_for_avx>
inline __m128i shuffle_bytes(__m128i source, __m128i selectors) {
  if constexpr (vex) {
    asm("vpshufb %2, %1, %0" : "=x"(source) : "x"(source), "x"(selectors));
  } else {
    asm("pshufb %1, %0" : "+x"(source) : "x"(selectors));
  }
  return source;
}

template <bool vex = built_for_avx>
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
    store(out, shuffle_bytes<vex>(source, load(shuffle + 16 - width)));
  } else {
    store(out, _mm_set1_epi8(' '));
    store(out + width - 16, shuffle_bytes<vex>(source, load(shuffle)));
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
// True where it has AVX2 as well, and the system keeps its 256-bit
// registers: the rows are then written with field_layout::wide.
extern const bool wide_fields;

#ifdef DRAG_TABLES_BYTE_SHUFFLES
// Four numbers' fields at once, as put_field lays out each, where all four
// take the fast path (decompose_fixed) and fit their fields: what
// prepare_four finds of them, for lay_out_four. For each pair of fields
// (0 and 2, 1 and 3) the sixteen bytes the shuffle takes each field's text
// from, one field in each half: its six digits, '.', '-', '0' and a blank.
// For each field the offset of its shuffle in fixed_layouts; and which of
// the four the shuffle lays out (bit j: in fixed notation, decided, and no
// longer than its field allows).
struct alignas(32) four_fields {
  __m256i even;
  __m256i odd;
  std::uint64_t shuffle[4];
  unsigned laid_out;
};

// The multiplications that split 0..999 into its three digits.
constexpr bool digit_splits_hold() {
  for (unsigned x = 0; x < 1000; ++x)
    if ((x * 41) >> 12 != x / 100 || ((x % 100) * 205) >> 11 != x % 100 / 10) return false;
  return true;
}
static_assert(digit_splits_hold(), "x*41 >> 12 is x/100 and r*205 >> 11 is r/10 below 1000");

// 10^(5-e) for e = -5 .. 6, at index e + 5: exact, but for the last, whose
// numbers are never taken.
inline constexpr double fixed_scales[12] = {1e10, 1e9, 1e8, 1e7, 1e6, 1e5,
                                            1e4,  1e3, 1e2, 1e1, 1e0, 1e-1};

// decompose_fixed and the shuffled layout's choices on the first `count`
// (1 to 4) of `values` in four lanes, `room` the most characters each
// field's text may have (its width, less the blank kept before it), which
// is looked at only where `narrow` says that a field may have less room
// than the longest fixed text (12 characters).
//
// The scaling differs from decompose_fixed's in one way: the decimal
// exponent e0 = floor(b·log10 2) of each number's binade b is tried first,
// the number scaled by 10^(5-e0); where that reaches 10^6 the exponent is
// e0 + 1 and the scaled value is multiplied by 0.1. The first product lies
// below 2·10^6 and errs by at most 2^-32; a tenth of it, with the error of
// 0.1 itself and the second rounding, stays within 2^-34 of the exact
// value, as a product below 10^6 does: inside the 2^-30 that the rounding
// test leaves. A value rounded up to 10^6 from just below it is 99999.99...
// at e0 + 1, whose six digits are 100000 either way. Numbers whose exponent
// lies outside -4 .. 5, and a carry into a seventh digit, are not taken.
// Then the digits: thousands and the rest by one multiplication, each of
// those into three digits by two more; the last significant digit from the
// highest byte that is not '0', found as a double's exponent.
[[gnu::target("avx2"), gnu::always_inline]] inline void prepare_four(const double* values,
                                                                     std::size_t count, bool narrow,
                                                                     __m256i room, four_fields& f) {
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256d v =
      count == 4 ? _mm256_loadu_pd(values)
                 : _mm256_maskload_pd(
                       values, _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(count)),
                                                  _mm256_setr_epi64x(0, 1, 2, 3)));
  const __m256i bits = _mm256_castpd_si256(v);
  // floor(b·78913 / 2^18) for b = biased - 1023, with b moved up by 2^18 so
  // that the product and its shift are unsigned: 78913 is then taken off.
  const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7ff));
  const __m256i guess = _mm256_sub_epi64(
      _mm256_srli_epi64(_mm256_mul_epu32(_mm256_add_epi64(biased, _mm256_set1_epi64x(261121)),
                                         _mm256_set1_epi64x(78913)),
                        18),
      _mm256_set1_epi64x(78913));
  // The scale of e0, its index kept inside the table (the numbers of
  // another exponent are not taken, whatever it is).
  const __m256i slot = _mm256_and_si256(
      _mm256_min_epu32(_mm256_add_epi64(guess, _mm256_set1_epi64x(5)), _mm256_set1_epi64x(11)),
      _mm256_set1_epi64x(0xffffffff));
  const __m256d magnitude =
      _mm256_castsi256_pd(_mm256_and_si256(bits, _mm256_set1_epi64x(0x7fffffffffffffff)));
  const __m256d first =
      _mm256_mul_pd(magnitude, _mm256_mask_i64gather_pd(_mm256_setzero_pd(), fixed_scales, slot,
                                                        _mm256_castsi256_pd(ones), 8));
  const __m256d above = _mm256_cmp_pd(first, _mm256_set1_pd(1e6), _CMP_GE_OQ);
  const __m256d scaled = _mm256_blendv_pd(first, _mm256_mul_pd(first, _mm256_set1_pd(0.1)), above);
  const __m256i exponent = _mm256_sub_epi64(guess, _mm256_castpd_si256(above));
  const __m256d shift = _mm256_set1_pd(0x1.8p52);
  const __m256d shifted = _mm256_add_pd(scaled, shift);
  const __m256d rest = _mm256_sub_pd(scaled, _mm256_sub_pd(shifted, shift));
  const __m256d decided =
      _mm256_cmp_pd(_mm256_castsi256_pd(_mm256_and_si256(_mm256_castpd_si256(rest),
                                                         _mm256_set1_epi64x(0x7fffffffffffffff))),
                    _mm256_set1_pd(0.5 - 0x1p-30), _CMP_LE_OQ);
  const __m256i digits =
      _mm256_and_si256(_mm256_castpd_si256(shifted), _mm256_set1_epi64x(0xfffffff));
  // Thousands (digits·0x10624dd3 >> 38 is digits/1000 below 2^32) and the
  // rest, in the two halves of each lane; then each into its digits.
  const __m256i high =
      _mm256_srli_epi64(_mm256_mul_epu32(digits, _mm256_set1_epi64x(0x10624dd3)), 38);
  const __m256i low = _mm256_sub_epi64(digits, _mm256_mul_epu32(high, _mm256_set1_epi64x(1000)));
  const __m256i groups = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
  // Every product below 2^16: 16-bit multiplications, the upper halves of
  // the 32-bit lanes 0.
  const __m256i hundreds = _mm256_srli_epi32(_mm256_mullo_epi16(groups, _mm256_set1_epi16(41)), 12);
  const __m256i below_hundred =
      _mm256_sub_epi32(groups, _mm256_mullo_epi16(hundreds, _mm256_set1_epi16(100)));
  const __m256i tens =
      _mm256_srli_epi32(_mm256_mullo_epi16(below_hundred, _mm256_set1_epi16(205)), 11);
  const __m256i units =
      _mm256_sub_epi32(below_hundred, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10)));
  // Each group's three digit values in its low three bytes, first digit
  // lowest, then the two groups of a lane side by side: six bytes.
  const __m256i values_of_digits = _mm256_or_si256(
      _mm256_or_si256(hundreds, _mm256_slli_epi32(tens, 8)), _mm256_slli_epi32(units, 16));
  const __m256i six = _mm256_or_si256(
      _mm256_and_si256(values_of_digits, _mm256_set1_epi64x(0xffffff)),
      _mm256_and_si256(_mm256_srli_epi64(values_of_digits, 8), _mm256_set1_epi64x(0xffffff000000)));
  // The highest byte that is not 0 (the first digit never is): the
  // exponent of the double 2^52 + six, less 52, is six's highest bit.
  const __m256i high_bit = _mm256_sub_epi64(
      _mm256_srli_epi64(
          _mm256_castpd_si256(_mm256_sub_pd(
              _mm256_castsi256_pd(_mm256_or_si256(six, _mm256_set1_epi64x(0x4330000000000000))),
              _mm256_set1_pd(0x1p52))),
          52),
      _mm256_set1_epi64x(1023));
  const __m256i significant =
      _mm256_add_epi64(_mm256_srli_epi64(high_bit, 3), _mm256_set1_epi64x(1));
  const __m256i negative = _mm256_srli_epi64(bits, 63);
  // Taken: decided, six digits, fixed notation; and, where a field may be
  // too narrow for a fixed text (`narrow`), the text's length (fixed_length:
  // "0.000ddd" below 1, else the whole digits and, where more digits are
  // significant, a point and the rest) within its room.
  __m256i taken = _mm256_andnot_si256(
      _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(-4), exponent),
                      _mm256_cmpgt_epi64(exponent, _mm256_set1_epi64x(5))),
      _mm256_and_si256(_mm256_castpd_si256(decided),
                       _mm256_cmpgt_epi64(_mm256_set1_epi64x(1000000), digits)));
  if (narrow) {
    const __m256i whole = _mm256_add_epi64(exponent, _mm256_set1_epi64x(1));
    const __m256i fraction = _mm256_cmpgt_epi64(significant, whole);
    // Below 1: 1 - e + significant; else whole, and 1 + significant - whole
    // more where there is a fraction.
    const __m256i length = _mm256_add_epi64(
        negative,
        _mm256_blendv_epi8(
            _mm256_add_epi64(whole,
                             _mm256_and_si256(fraction, _mm256_sub_epi64(significant, exponent))),
            _mm256_sub_epi64(_mm256_add_epi64(significant, _mm256_set1_epi64x(1)), exponent),
            exponent));
    taken = _mm256_andnot_si256(_mm256_cmpgt_epi64(length, room), taken);
  }
  f.laid_out =
      static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(taken))) & ((1u << count) - 1);
  // The shuffle of each: fixed_layouts.shuffles[e + 4][significant - 1][negative],
  // 32 bytes each; 0 for a number not taken.
  const __m256i index = _mm256_add_epi64(
      _mm256_slli_epi64(
          _mm256_add_epi64(_mm256_mul_epu32(_mm256_add_epi64(exponent, _mm256_set1_epi64x(4)),
                                            _mm256_set1_epi64x(6)),
                           _mm256_sub_epi64(significant, _mm256_set1_epi64x(1))),
          1),
      negative);
  _mm256_store_si256(reinterpret_cast<__m256i*>(f.shuffle),
                     _mm256_and_si256(_mm256_slli_epi64(index, 5), taken));
  // The sources: the digits in ASCII, then '.' and '-' in bytes 6 and 7,
  // '0' and a blank in bytes 8 and 9.
  const __m256i text = _mm256_or_si256(six, _mm256_set1_epi64x(0x2d2e303030303030));
  const __m256i tail = _mm256_set1_epi64x(0x2030);
  f.even = _mm256_unpacklo_epi64(text, tail);
  f.odd = _mm256_unpackhi_epi64(text, tail);
}

// The four (or `count`) fields that prepare_four found all laid out, at
// `out` and on, of the given widths: the first at out + at[0], and so on.
// Each pair's two shuffles at once; stored in order, as each field's text
// may run on into the next's first bytes, which that field then covers.
[[gnu::target("avx2"), gnu::always_inline]] inline void lay_out_four(
    char* out, const four_fields& f, const int* widths, const int* at, std::size_t count) {
  const unsigned char* const table = &fixed_layouts.shuffles[0][0][0][0];
  auto load = [](const unsigned char* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  };
  // The shuffle of field j read from byte 16 - width where the field is no
  // wider than 16: the text then ends at byte `width`.
  auto selectors = [&](std::size_t j) {
    return load(table + f.shuffle[j] + (widths[j] <= 16 ? 16 - widths[j] : 0));
  };
  __m256i texts[2];
  texts[0] = _mm256_shuffle_epi8(
      f.even, _mm256_inserti128_si256(_mm256_castsi128_si256(selectors(0)),
                                      count > 2 ? selectors(2) : _mm_setzero_si128(), 1));
  texts[1] =
      count > 1 ? _mm256_shuffle_epi8(f.odd, _mm256_inserti128_si256(
                                                 _mm256_castsi128_si256(selectors(1)),
                                                 count > 3 ? selectors(3) : _mm_setzero_si128(), 1))
                : _mm256_setzero_si256();
  const __m128i blanks = _mm_set1_epi8(' ');
#pragma GCC unroll 4
  for (std::size_t j = 0; j < count; ++j) {
    const __m128i text =
        j < 2 ? _mm256_castsi256_si128(texts[j]) : _mm256_extracti128_si256(texts[j - 2], 1);
    char* const field = out + at[j];
    auto store = [](char* to, __m128i bytes) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    };
    if (widths[j] <= 16) {
      store(field, text);
    } else {
      store(field, blanks);
      store(field + widths[j] - 16, text);
    }
  }
}

#endif  // DRAG_TABLES_BYTE_SHUFFLES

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

#ifdef DRAG_TABLES_BYTE_SHUFFLES
namespace detail {

// The most characters the texts of four fields, the first `first` of its
// row or not, may have without growing them.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i room_of(const int* widths,
                                                                   std::size_t count, bool first) {
  auto room = [&](std::size_t j) {
    return j < count ? static_cast<long long>(widths[j] - (j == 0 && first ? 0 : 1)) : 0;
  };
  return _mm256_setr_epi64x(room(0), room(1), room(2), room(3));
}

}  // namespace detail

// The fields of `count` numbers (1 to 16) one after another in the given
// widths, as put_field writes them, the first `first_apart` (a blank kept
// before its text, as after another field): four at a time where every one
// takes the fast path and fits its field, else each on its own. Built for
// AVX2, and inlined only into functions built for it; run only where
// detail::wide_fields says the processor has it.
[[gnu::target("avx2"), gnu::always_inline]] inline char* put_fields_wide(
    char* out, const double* values, const int* widths, std::size_t count, int first_apart) {
  detail::four_fields groups[4];
  unsigned laid_out = 0;
  for (std::size_t first = 0; first < count; first += 4) {
    const std::size_t part = count - first < 4 ? count - first : 4;
    bool narrow = false;
    for (std::size_t j = first; j < first + part; ++j) narrow = narrow || widths[j] < 13;
    detail::prepare_four(values + first, part, narrow,
                         detail::room_of(widths + first, part, first == 0 && first_apart == 0),
                         groups[first / 4]);
    laid_out |= groups[first / 4].laid_out << first;
  }
  if (__builtin_expect(laid_out != (1u << count) - 1, 0)) {
    for (std::size_t i = 0; i < count; ++i) {
      const int apart = i > 0 ? 1 : first_apart;
      general_decimal d;
      out = detail::decompose_fixed(values[i], d)
                ? detail::put_fixed_field_shuffled<true>(out, d, widths[i], apart)
                : detail::put_field_slow(out, values[i], widths[i], apart);
    }
    return out;
  }
  int at[16];
  int end = 0;
  for (std::size_t i = 0; i < count; ++i) {
    at[i] = end;
    end += widths[i];
  }
  for (std::size_t first = 0; first < count; first += 4)
    detail::lay_out_four(out, groups[first / 4], widths + first, at + first,
                         count - first < 4 ? count - first : 4);
  return out + end;
}

#endif  // DRAG_TABLES_BYTE_SHUFFLES

// put_fields_wide for any widths, built for AVX2 in table/processor_x86.cpp:
// for tests, and for what has no layout of its own. Where the processor is
// not an x86, each field as put_field writes it, with plain stores.
char* put_fields_wide_any(char* out, const double* values, const int* widths, std::size_t count,
                          int first_apart);

}  // namespace drag
