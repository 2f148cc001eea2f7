// The table's number format against the C library's own "%.6g", its fields
// and rows in every layout: plain stores, SSSE3 byte shuffles where this
// processor has them, and four fields at once with AVX2 where it has that.
#include "table/general_format.h"
#include "table/as_printed.h"
#include "table/general_format_exact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "table/table_layout.h"

namespace drag {
// A layout by name, in the tests' names and messages.
void PrintTo(field_layout how, std::ostream* out) {
  *out << (how == field_layout::wide       ? "wide"
           : how == field_layout::shuffled ? "shuffled"
                                           : "plain");
}
}  // namespace drag

namespace {

using drag::field_layout;

// "%*.6g" as the C library writes it. MinGW's printf has flaws of its
// own (100000 in "%10.6g" comes out unpadded, a negative not-a-number as
// "nan"), so on Windows the same text comes from std::to_chars, which is
// specified to give printf's digits, padded here.
std::string printf_general(double v, int width = 0) {
  char text[64];
#ifdef _WIN32
  const auto length = static_cast<int>(
      std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr - text);
  return std::string(static_cast<std::size_t>(std::max(width - length, 0)), ' ') +
         std::string(text, static_cast<std::size_t>(length));
#else
  std::snprintf(text, sizeof text, "%*.6g", width, v);
  return text;
#endif
}

std::string fast(double v) {
  char text[32];
  return std::string(text, drag::format_general(v, text));
}

std::string exact(double v) {
  char text[32];
  return std::string(text, drag::format_general_exact(v, text));
}

// A field alone; in the wide layout, the first of the four lanes.
std::string field_text(field_layout how, double v, int width, int apart = 0) {
  char line[64];
  const char* end = how == field_layout::wide
                        ? drag::put_fields_wide_any(line, &v, &width, 1, apart)
                    : how == field_layout::shuffled
                        ? drag::put_field<field_layout::shuffled>(line, v, width, apart)
                        : drag::put_field(line, v, width, apart);
  return std::string(line, static_cast<std::size_t>(end - line));
}

// Every test runs in every layout.
class GeneralFormat : public testing::TestWithParam<field_layout> {
 protected:
  void SetUp() override {
    if (GetParam() == field_layout::shuffled && !drag::detail::shuffled_fields)
      GTEST_SKIP() << "this processor has no SSSE3";
    if (GetParam() == field_layout::wide && !drag::detail::wide_fields)
      GTEST_SKIP() << "this processor has no AVX2";
  }
  std::string field(double v, int width, int apart = 0) const {
    return field_text(GetParam(), v, width, apart);
  }
};

// A field after the first on its line: as printf pads it, but a text as long
// as the width or longer is written behind one blank.
std::string printf_apart(double v, int width) {
  const std::string text = printf_general(v);
  return text.size() >= static_cast<std::size_t>(width) ? " " + text : printf_general(v, width);
}

double from_bits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string hex_bits(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
  return text;
}

double below(double v) { return std::nextafter(v, -INFINITY); }
double above(double v) { return std::nextafter(v, INFINITY); }

struct boundary_case {
  const char* group;
  double value;
  const char* expected;
  const char* reason;
};

const boundary_case boundary_cases[] = {
    {"Zero", 0.0, "0", "zero is a bare 0, no point or exponent"},
    {"Zero", -0.0, "-0", "the sign bit of a negative zero is kept"},

    {"RoundToEven", 100000.5, "100000", "an exact tie goes to the even last digit"},
    {"RoundToEven", 100001.5, "100002", "an exact tie goes to the even last digit"},
    {"RoundToEven", 123456.5, "123456", "an exact tie goes to the even last digit"},
    {"RoundToEven", 1234565.0, "1.23456e+06", "a tie in the seventh digit of an integer"},
    {"RoundToEven", 1234575.0, "1.23458e+06", "a tie in the seventh digit, rounding up to even"},
    {"RoundToEven", 0.125, "0.125", "short exact binary fractions are written exactly"},

    {"NearTie", below(100000.5), "100000", "one unit below a tie rounds down"},
    {"NearTie", above(100000.5), "100001", "one unit above a tie rounds up"},
    {"NearTie", below(123456.5), "123456", "one unit below a tie rounds down"},
    {"NearTie", above(123456.5), "123457", "one unit above a tie rounds up"},
    {"NearTie", 0.15, "0.15", "0.15 is not a tie at six digits, nor near one"},
    {"NearTie", 2.0000005, "2", "2.0000005 is stored just below the tie"},

    {"Carrying", 999999.5, "1e+06", "the tie rounds to even and carries into a seventh digit"},
    {"Carrying", below(999999.5), "999999", "just below the carry"},
    {"Carrying", 999999.0, "999999", "the largest six-digit integer stays fixed"},
    {"Carrying", 1e6, "1e+06", "a seventh digit switches to the exponent form"},
    {"Carrying", 9.9999995, "10", "rounding carries into a new leading digit"},
    {"Carrying", 0.00099999951, "0.001", "the carry raises the decimal exponent"},

    {"FixedOrExponent", 0.0001, "0.0001", "the smallest exponent written in fixed form"},
    {"FixedOrExponent", below(0.0001), "0.0001", "rounds up to 0.0001 and so stays fixed"},
    {"FixedOrExponent", 0.000099999949, "9.99999e-05", "stays below 0.0001 when rounded"},
    {"FixedOrExponent", 1e-05, "1e-05", "a two-digit exponent"},
    {"FixedOrExponent", below(1e-05), "1e-05", "rounds up to exactly 1e-05"},
    {"FixedOrExponent", above(1e-05), "1e-05", "rounds down to exactly 1e-05"},
    {"FixedOrExponent", 1.5e-05, "1.5e-05", "trailing zeros go in the exponent form too"},
    {"FixedOrExponent", 123456.0, "123456", "six digits before the point, no point"},
    {"FixedOrExponent", 0.000123456789, "0.000123457", "three zeros after the point, six digits"},

    {"WiderThanField", 1.32679e-06, "1.32679e-06", "eleven characters, wider than a 10-wide field"},
    {"WiderThanField", -1.23456789e-100, "-1.23457e-100", "a three-digit exponent"},

    {"MinMax", DBL_MAX, "1.79769e+308", "the largest double"},
    {"MinMax", -DBL_MAX, "-1.79769e+308", "the largest double, negative"},
    {"MinMax", DBL_MIN, "2.22507e-308", "the smallest normal double"},
    {"MinMax", from_bits(1), "4.94066e-324", "the smallest subnormal"},
    {"MinMax", from_bits(0x000fffffffffffff), "2.22507e-308", "the largest subnormal"},
    {"MinMax", from_bits(0x0000000000012345), "3.684e-319", "a subnormal with few bits"},

    {"Special", INFINITY, "inf", "infinity"},
    {"Special", -INFINITY, "-inf", "negative infinity"},
    {"Special", std::numeric_limits<double>::quiet_NaN(), "nan", "not-a-number"},
    {"Special", -std::numeric_limits<double>::quiet_NaN(), "-nan",
     "not-a-number with its sign bit set"},

    {"Table", 0.7071, "0.7071", "trailing zeros dropped"},
    {"Table", -0.390826, "-0.390826", "a negative height"},
    {"Table", 9.8995, "9.8995", "a table value with five digits"},
};

TEST_P(GeneralFormat, BoundaryCasesMatchPrintf) {
  for (const auto& c : boundary_cases) {
    SCOPED_TRACE(std::string(c.group) + ": " + c.reason + " (" + hex_bits(c.value) + ")");
    EXPECT_EQ(printf_general(c.value), c.expected);
    EXPECT_EQ(fast(c.value), c.expected);
    EXPECT_EQ(exact(c.value), c.expected);
    EXPECT_EQ(field(c.value, 10), printf_general(c.value, 10));
    EXPECT_EQ(field(c.value, 20), printf_general(c.value, 20));
    EXPECT_EQ(field(c.value, 10, 1), printf_apart(c.value, 10));
    EXPECT_EQ(field(c.value, 20, 1), printf_apart(c.value, 20));
  }
}

// Seeded random bit patterns cover every exponent; most land far from a tie.
// Compares values, through the fast and the exact path and in the tables'
// two field widths (where a text of 11 or 12 characters outgrows the
// narrower), with printf and reports the first ten that differ.
class printf_comparison {
 public:
  explicit printf_comparison(field_layout how) : how_(how) {}

  void check(double v) {
    const std::string expected = printf_general(v);
    const std::string narrow = printf_general(v, 10);
    const std::string wide = printf_general(v, 20);
    if ((fast(v) != expected || exact(v) != expected || field(v, 10) != narrow ||
         field(v, 20) != wide || field(v, 10, 1) != printf_apart(v, 10) ||
         field(v, 20, 1) != printf_apart(v, 20)) &&
        ++mismatches_ <= 10)
      ADD_FAILURE() << hex_bits(v) << ": printf \"" << wide << "\", fast " << fast(v) << ", exact "
                    << exact(v) << ", fields \"" << field(v, 10) << "\" \"" << field(v, 20)
                    << "\", apart \"" << field(v, 10, 1) << "\" \"" << field(v, 20, 1) << "\"";
  }
  bool enough() const { return mismatches_ >= 10; }

 private:
  std::string field(double v, int width, int apart = 0) const {
    return field_text(how_, v, width, apart);
  }

  field_layout how_;
  int mismatches_ = 0;
};

TEST_P(GeneralFormat, RandomBitPatternsMatchPrintf) {
  std::mt19937_64 random(20261220);
  printf_comparison comparison(GetParam());
  for (int i = 0; i < 1000000 && !comparison.enough(); ++i) comparison.check(from_bits(random()));
}

// Values like those in the tables: a few metres, with every sign and scale.
TEST_P(GeneralFormat, RandomTableValuesMatchPrintf) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> scale(-8, 8);
  printf_comparison comparison(GetParam());
  for (int i = 0; i < 500000 && !comparison.enough(); ++i)
    comparison.check(mantissa(random) * std::pow(10.0, scale(random)));
}

// Decimal ties d.ddddd5·10^e and their neighbours, where the fast path must
// either round correctly or hand over to the exact path.
TEST_P(GeneralFormat, NearTiesMatchPrintf) {
  std::mt19937_64 random(11);
  std::uniform_int_distribution<long> digits(100000, 999999);
  std::uniform_int_distribution<int> scale(-320, 300);
  printf_comparison comparison(GetParam());
  for (int i = 0; i < 200000 && !comparison.enough(); ++i) {
    const double tie = (static_cast<double>(digits(random)) + 0.5) * std::pow(10.0, scale(random));
    for (const double v : {below(tie), tie, above(tie)}) comparison.check(v);
  }
}

// Powers of ten and of two, with both neighbours, over the whole range: the
// values where the decimal exponent changes, or where its first guess from
// the binary exponent is most likely to be off.
TEST_P(GeneralFormat, ExponentBoundariesMatchPrintf) {
  std::vector<double> values;
  for (int e = -323; e <= 308; ++e)
    values.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  printf_comparison comparison(GetParam());
  for (const double boundary : values)
    for (const double v : {below(boundary), boundary, above(boundary), -boundary})
      comparison.check(v);
}

TEST_P(GeneralFormat, FieldsAreRightAlignedAndNeverCut) {
  const struct {
    double value;
    int width;
  } cases[] = {{0.0, 10},
               {-0.0, 20},
               {0.658106, 10},
               {1.32679e-06, 10},
               {-1.79769e+308, 10},
               {-0.390826, 20},
               {123456.0, 6},
               {-std::numeric_limits<double>::quiet_NaN(), 20},
               // the longest fixed texts, 12 characters, just fitting and one too long
               {-0.000123457, 12},
               {-0.000123457, 11},
               {0.000123457, 10},
               // widths on both sides of 16 bytes, and the widest
               {3.5, 16},
               {-3.5, 17},
               {-2.25, 24},
               {1.0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(field(c.value, c.width), printf_general(c.value, c.width))
        << c.value << " in " << c.width;
    EXPECT_EQ(field(c.value, c.width, 1), printf_apart(c.value, c.width))
        << c.value << " in " << c.width << ", after another field";
  }
}

// A text exactly as wide as a field that follows another would touch the
// number before it; one blank keeps them apart, one character short fits.
TEST_P(GeneralFormat, AFieldAfterAnotherKeepsABlankBeforeItsText) {
  const struct {
    double value;
    int width;
    const char* expected;
  } cases[] = {{0.00998039, 10, " 0.00998039"},         // fixed, exactly the width
               {0.0173205, 10, " 0.0173205"},           // one short: padded as before
               {7.07106e-06, 10, " 7.07106e-06"},       // exponent form, longer than the width
               {-0.000123457, 12, " -0.000123457"},     // the longest fixed text
               {-1.79769e+308, 13, " -1.79769e+308"},   // the longest text of all
               {-1.79769e+308, 14, " -1.79769e+308"}};  // one short of it
  for (const auto& c : cases) EXPECT_EQ(field(c.value, c.width, 1), c.expected) << c.value;
}

// Rows of both widths the tables use and of others, with values of every
// kind: fixed and exponent texts, too long for their fields or not, and the
// special values. put_row gives the line of the layout this processor is
// given.
TEST_P(GeneralFormat, RowsMatchPrintfFieldByField) {
  static constexpr drag::table_layout<5> layout{{"a", "b", "c", "d", "e"}, {10, 10, 20, 13, 17}};
  // Fixed texts, texts in the exponent form (too long for the narrow
  // fields), the longest text of all, and the special values.
  const double kinds[] = {0.0,           -0.0,     0.658106,
                          -0.390826,     123456.0, 0.00998039,
                          -0.000123457,  1e6,      1.32679e-06,
                          -1.79769e+308, INFINITY, -std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kinds) - 1);
  for (int i = 0; i < 2000; ++i) {
    std::array<double, 5> values{};
    std::string expected;
    for (std::size_t column = 0; column < values.size(); ++column) {
      values[column] = kinds[pick(random)];
      const int width = layout.widths[column];
      expected +=
          column == 0 ? printf_general(values[column], width) : printf_apart(values[column], width);
    }
    expected += " \n";
    char line[drag::longest_line(layout) + drag::general_slack];
    const char* end = GetParam() == field_layout::wide
                          ? drag::put_row_as<field_layout::wide>(line, values, layout)
                      : GetParam() == field_layout::shuffled
                          ? drag::put_row_as<field_layout::shuffled>(line, values, layout)
                          : drag::put_row_as<field_layout::plain>(line, values, layout);
    ASSERT_EQ(std::string(line, static_cast<std::size_t>(end - line)), expected);
    const field_layout given = drag::detail::wide_fields       ? field_layout::wide
                               : drag::detail::shuffled_fields ? field_layout::shuffled
                                                               : field_layout::plain;
    if (GetParam() == given) {
      end = drag::put_row(line, values, layout);
      ASSERT_EQ(std::string(line, static_cast<std::size_t>(end - line)), expected) << "put_row";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeneralFormat,
                         testing::Values(field_layout::plain, field_layout::shuffled,
                                         field_layout::wide),
                         [](const testing::TestParamInfo<field_layout>& test) {
                           return testing::PrintToString(test.param);
                         });

#ifdef DRAG_TABLES_BYTE_SHUFFLES
// The widths of both programs' tables, and a layout whose fields do not
// fill the last four lanes, with widths on both sides of 16 bytes and of
// the longest fixed text (12 characters).
constexpr drag::table_layout<4> two_tables{{"X", "Y", "Xv", "Yv"}, {10, 10, 20, 20}};
constexpr drag::table_layout<8> four_tables{{"a", "b", "c", "d", "e", "f", "g", "h"},
                                            {20, 20, 20, 20, 20, 20, 20, 20}};
constexpr drag::table_layout<6> uneven{{"a", "b", "c", "d", "e", "f"}, {10, 13, 11, 17, 12, 16}};

// Rows written four fields at a time, a block of rows at once as the
// pipeline writes them (each row found while the one before is laid out),
// against printf field by field. Most values are of the fixed kind the
// four lanes take, a few of every other kind (exponent form, decimal ties
// and their neighbours, powers of ten at the edges of the fixed form, texts
// too long for their field, zeros and special values), so that rows go
// both ways and a row's other fields meet each.
template <const auto& layout>
void check_wide_rows(std::uint64_t seed) {
  constexpr std::size_t columns = std::decay_t<decltype(layout)>::columns;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> fixed_scale(-5, 5);
  std::uniform_int_distribution<int> any_scale(-12, 12);
  std::uniform_int_distribution<long> digits(100000, 999999);
  std::uniform_int_distribution<int> kind(0, 19);
  const double specials[] = {
      0.0,      -0.0,        1e-5,     -1e-4,     1e6,
      999999.5, 0.000999999, INFINITY, -INFINITY, std::numeric_limits<double>::quiet_NaN()};
  std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
  auto value = [&] {
    switch (kind(random)) {
      case 0:
        return from_bits(random());
      case 1:
        return mantissa(random) * std::pow(10.0, any_scale(random));
      case 2: {
        const double tie =
            (static_cast<double>(digits(random)) + 0.5) * std::pow(10.0, fixed_scale(random) - 5);
        const double near[] = {below(tie), tie, above(tie)};
        return near[random() % 3];
      }
      case 3:
        return specials[special(random)];
      default:
        return mantissa(random) * std::pow(10.0, fixed_scale(random));
    }
  };
  constexpr std::size_t block = 64;
  std::vector<std::array<double, columns>> rows(block);
  std::vector<char> text(block * (drag::longest_line(layout) + drag::general_slack));
  int mismatches = 0;
  std::size_t four_lane_rows = 0;
  for (int round = 0; round < 2000 && mismatches < 10; ++round) {
    std::string expected;
    for (auto& row : rows) {
      bool fixed = true;
      for (std::size_t column = 0; column < columns; ++column) {
        row[column] = value();
        const int width = layout.widths[column];
        const std::string field =
            column == 0 ? printf_general(row[column], width) : printf_apart(row[column], width);
        fixed = fixed && field.find_first_of("ei") == std::string::npos &&
                field.size() == static_cast<std::size_t>(width);
        expected += field;
      }
      four_lane_rows += fixed;
      expected += " \n";
    }
    const char* end = drag::put_rows_wide<layout>(text.data(), rows.data(), rows.size());
    const std::string written(text.data(), static_cast<std::size_t>(end - text.data()));
    if (written != expected && ++mismatches <= 10) {
      for (std::size_t at = 0, line = 0; line < block; ++line) {
        const std::size_t next = expected.find('\n', at) + 1;
        if (written.compare(at, next - at, expected, at, next - at) != 0) {
          ADD_FAILURE() << "row " << line << ": printf \"" << expected.substr(at, next - at)
                        << "\", written \"" << written.substr(at, next - at) << "\"";
          break;
        }
        at = next;
      }
    }
  }
  // Most rows must have gone through the four lanes, or the test says
  // nothing of them.
  EXPECT_GT(four_lane_rows, 2000 * block / 10);
}

TEST(WideRows, MatchPrintfFieldByField) {
  if (!drag::detail::wide_fields) GTEST_SKIP() << "this processor has no AVX2";
  check_wide_rows<two_tables>(1);
  check_wide_rows<four_tables>(2);
  check_wide_rows<uneven>(3);
}
#endif

}  // namespace

#if !defined(__EMSCRIPTEN__)  // as_printed.h is not in the WebAssembly build
// The value the six digits show, read back: the double strtod makes of
// printf's "%.6g" text, for every kind of double, ties and the scales past
// 10^22 (where it goes through the text) included.
TEST(AsPrinted, IsPrintfsTextReadBack) {
  std::mt19937_64 random(20270101);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> scale(-30, 30);
  std::vector<double> values{0.0,  -0.0,   1e-320,     -5e-324,  1.7976931348623157e308,
                             0.1,  2.5e-7, -0.0705611, 123456.5, 999999.5,
                             1e22, 1e23};
  for (int i = 0; i < 200000; ++i) {
    values.push_back(from_bits(random()));
    values.push_back(mantissa(random) * std::pow(10.0, scale(random)));
  }
  int mismatches = 0;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    const double expected = std::strtod(text, nullptr);
    const double got = drag::as_printed(v);
    if (std::memcmp(&got, &expected, sizeof got) != 0 && ++mismatches <= 10)
      ADD_FAILURE() << std::hexfloat << v << " printed " << text << ": " << got << ", not "
                    << expected;
  }
  EXPECT_EQ(mismatches, 0);
}
#endif
