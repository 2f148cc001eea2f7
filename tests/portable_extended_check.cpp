// portable_extended against the x87 unit, result for result, bit for bit:
// every operation the trajectory formulas use, on random operands drawn to
// hit what is hard to get right (ties, carries into the next binade,
// cancellation, the largest and smallest exponents, subnormal numbers of
// both formats, infinities and not-a-numbers).
//
//   portable_extended_check [PAIRS [SEED]]
//
// Prints how many results of each operation were compared and, for the
// first few that differ, the operands and both results in hexadecimal;
// the status is 1 when any result differs. x86 only: the reference is the
// x87 unit itself.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "physics/portable_extended.h"
#include "physics/x87_precision.h"

namespace {

using drag::portable_extended;

static_assert(sizeof(long double) >= 10, "the reference is the x87 unit's long double");

// SplitMix64: the same operands for a seed on every run.
struct random_numbers {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = state += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
};

// An 80-bit number as its fields.
struct fields {
  std::uint64_t significand;
  std::uint16_t sign_and_field;
};

long double native(fields f) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &f.significand, 8);
  std::memcpy(bytes + 8, &f.sign_and_field, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}
fields fields_of(long double v) {
  fields f;
  std::memcpy(&f.significand, &v, 8);
  std::memcpy(&f.sign_and_field, reinterpret_cast<const unsigned char*>(&v) + 8, 2);
  return f;
}
portable_extended portable(fields f) {
  return portable_extended::from_fields((f.sign_and_field & 0x8000) != 0,
                                        f.sign_and_field & 0x7FFFu, f.significand);
}
fields fields_of(const portable_extended& v) { return {v.significand(), v.sign_and_field()}; }

bool same(fields a, fields b) {
  return a.significand == b.significand && a.sign_and_field == b.sign_and_field;
}

// Numbers the x87 unit makes: the leading bit set exactly where the
// exponent field is not 0, infinities and not-a-numbers included.
fields canonical(bool negative, unsigned field, std::uint64_t significand) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  if (field == 0) {
    significand &= ~top;
  } else {
    significand |= top;
  }
  return {significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field)};
}

// A significand with its bits only in a short run at the top (products and
// sums of such numbers are often exact, or exactly halfway), only at the
// bottom, or anywhere.
std::uint64_t significand_of(random_numbers& random) {
  const std::uint64_t bits = random.next();
  switch (random.below(5)) {
    case 0: {
      const unsigned kept = 1 + random.below(40);
      return bits >> (64 - kept) << (64 - kept);
    }
    case 1:
      return (std::uint64_t{1} << 63) | (bits & 0xFFF);
    case 2:
      return ~std::uint64_t{0} ^ (bits & 0xF);  // all ones: carries
    default:
      return bits;
  }
}

// One operand: its exponent anywhere, near 1 (the scale of the tables),
// near either end of the range, among the subnormal numbers, a double's,
// or a special value.
fields operand(random_numbers& random) {
  const bool negative = random.below(2) != 0;
  switch (random.below(10)) {
    case 0:
      return canonical(negative, 1 + random.below(0x7FFE), significand_of(random));
    case 1:
    case 2:
    case 3:
      return canonical(negative, 16383 - 80 + random.below(160), significand_of(random));
    case 4:
      return canonical(negative, 1 + random.below(70), significand_of(random));
    case 5:
      return canonical(negative, 0x7FFE - random.below(70), significand_of(random));
    case 6:
      return canonical(negative, 0, significand_of(random) >> random.below(64));
    case 7: {  // a double, its subnormal numbers included
      std::uint64_t bits = random.next();
      if (random.below(4) == 0) bits &= 0x800FFFFFFFFFFFFFull;
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return fields_of(static_cast<long double>(d));
    }
    case 8: {  // zeros, infinities, quiet and signalling not-a-numbers
      const std::uint64_t top = std::uint64_t{1} << 63;
      switch (random.below(4)) {
        case 0:
          return canonical(negative, 0, 0);
        case 1:
          return canonical(negative, 0x7FFF, 0);
        case 2:
          return canonical(negative, 0x7FFF, top | (std::uint64_t{1} << 62) | (random.next() >> 2));
        default:
          return canonical(negative, 0x7FFF, top | (random.next() >> 2 | 1));
      }
    }
    default:  // near a double's rounding point: the 11 bits below it
    {
      const std::uint64_t low[] = {0x400, 0x3FF, 0x401, 0, 0x7FF};
      const std::uint64_t s = (random.next() & ~std::uint64_t{0x7FF}) | low[random.below(5)];
      const unsigned field = random.below(3) == 0 ? 16383 - 1022 - random.below(70)
                                                  : 16383 - 1100 + random.below(2200);
      return canonical(negative, field, s);
    }
  }
}

// The second operand: unrelated, or made from the first so that the two
// nearly cancel, or lie 60 to 70 binades apart (where a sum rounds on the
// smaller one's bits, halfway points included).
fields partner(random_numbers& random, fields a) {
  const unsigned field = a.sign_and_field & 0x7FFFu;
  const bool negative = (a.sign_and_field & 0x8000) != 0;
  switch (random.below(4)) {
    case 0:
      if (field == 0) break;
      // The same significand, another sign: for a not-a-number, a tie.
      return canonical(random.below(2) != 0, field,
                       a.significand ^ (random.next() >> random.below(64)));
    case 1: {
      if (field < 80 || field >= 0x7FFF) break;
      const unsigned apart = 58 + random.below(10);
      return canonical(random.below(2) ? negative : !negative, field - apart,
                       random.below(2) ? std::uint64_t{1} << 63 : significand_of(random));
    }
    default:
      break;
  }
  return operand(random);
}

// How often the operands reach what is hard: a product exactly halfway
// between two long doubles, a sum that cancels all but a few bits, results
// among the subnormal numbers or past the largest, a double's subnormal
// numbers on conversion. Each must be reached, or the draw is wrong.
struct coverage {
  const char* name;
  long reached = 0;
};
coverage product_ties{"products exactly halfway"}, cancellations{"sums cancelling 40+ bits"};
coverage subnormal_results{"subnormal results"}, overflows{"finite operands, infinite result"};
coverage subnormal_doubles{"subnormal doubles stored"};

unsigned field_of(fields f) { return f.sign_and_field & 0x7FFFu; }

void cover(fields a, fields b, long double sum, long double product, double stored) {
  const unsigned fa = field_of(a), fb = field_of(b);
  const bool finite = fa != 0x7FFF && fb != 0x7FFF;
  if (fa != 0 && fb != 0 && finite) {
    __extension__ typedef unsigned __int128 u128;
    u128 exact = static_cast<u128>(a.significand) * b.significand;
    if (!(exact >> 127)) exact <<= 1;
    if (static_cast<std::uint64_t>(exact) == std::uint64_t{1} << 63) ++product_ties.reached;
  }
  const unsigned fs = field_of(fields_of(sum));
  if (finite && fs != 0 && fa > fs + 40 && fb > fs + 40) ++cancellations.reached;
  const fields p = fields_of(product);
  if (field_of(p) == 0 && p.significand != 0) ++subnormal_results.reached;
  if (finite && field_of(p) == 0x7FFF) ++overflows.reached;
  if (stored != 0 && std::fabs(stored) < 0x1p-1022) ++subnormal_doubles.reached;
}

struct tally {
  const char* name;
  long compared = 0;
  long differing = 0;
};

void report(tally& t, bool differs, const char* what) {
  ++t.compared;
  if (differs && ++t.differing <= 5) std::printf("  %s differs: %s\n", t.name, what);
}

std::string hex(fields f) {
  char text[40];
  std::snprintf(text, sizeof text, "%04x:%016" PRIx64, f.sign_and_field, f.significand);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const long pairs = argc > 1 ? std::atol(argv[1]) : 1000000;
  random_numbers random{argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261101};
  drag::use_extended_precision();

  tally sum{"sum"}, difference{"difference"}, product{"product"}, quotient{"quotient"};
  tally comparison{"comparison"}, to_double{"conversion to double"};
  tally from_double{"conversion from double"}, integer{"integer conversions"};
  tally whole{"floor"}, negation{"negation"};
  char what[200];

  for (long i = 0; i < pairs; ++i) {
    const fields a = operand(random);
    const fields b = partner(random, a);
    // Through volatile, so that nothing is folded or kept in a register
    // beyond what one operation does.
    volatile long double x = native(a), y = native(b);
    const portable_extended p = portable(a), q = portable(b);
    auto check = [&](tally& t, long double expected, const portable_extended& got) {
      const fields e = fields_of(expected), g = fields_of(got);
      const bool differs = !same(e, g);
      if (differs)
        std::snprintf(what, sizeof what, "%s and %s: x87 %s, portable %s", hex(a).c_str(),
                      hex(b).c_str(), hex(e).c_str(), hex(g).c_str());
      report(t, differs, what);
    };
    cover(a, b, x + y, x * y, static_cast<double>(x));
    check(sum, x + y, p + q);
    check(difference, x - y, p - q);
    check(product, x * y, p * q);
    check(quotient, x / y, p / q);
    check(negation, -x, -p);

    const bool orders[] = {x<y, x <= y, x> y, x >= y, x == y, x != y};
    const bool portable_orders[] = {p<q, p <= q, p> q, p >= q, p == q, p != q};
    const bool orders_differ = std::memcmp(orders, portable_orders, sizeof orders) != 0;
    std::snprintf(what, sizeof what, "%s and %s", hex(a).c_str(), hex(b).c_str());
    report(comparison, orders_differ, what);

    // To double, as a store rounds; and back, exactly.
    volatile double stored = static_cast<double>(x);
    const double portable_stored = p.to_double();
    std::uint64_t s1, s2;
    const double native_stored = stored;
    std::memcpy(&s1, &native_stored, 8);
    std::memcpy(&s2, &portable_stored, 8);
    std::snprintf(what, sizeof what, "%s: x87 %016" PRIx64 ", portable %016" PRIx64, hex(a).c_str(),
                  s1, s2);
    report(to_double, s1 != s2, what);
    check(from_double, static_cast<long double>(native_stored), portable_extended(native_stored));

    // Whole numbers, as the table's size takes them: floor, and conversion
    // to and from 64-bit integers inside their range.
    if ((a.sign_and_field & 0x7FFF) != 0x7FFF) check(whole, std::floor(x), floor(p));
    const std::int64_t n =
        static_cast<std::int64_t>(random.next() >> random.below(64)) * (random.below(2) ? 1 : -1);
    check(integer, static_cast<long double>(n), portable_extended(n));
    if (std::fabs(x) < 0x1p63L) {
      const auto native_whole = static_cast<std::int64_t>(x);
      const auto portable_whole = static_cast<std::int64_t>(p);
      std::snprintf(what, sizeof what, "%s to an integer: x87 %" PRId64 ", portable %" PRId64,
                    hex(a).c_str(), native_whole, portable_whole);
      report(integer, native_whole != portable_whole, what);
    }
  }

  long differing = 0;
  for (const tally* t : {&sum, &difference, &product, &quotient, &negation, &comparison, &to_double,
                         &from_double, &whole, &integer}) {
    std::printf("%-24s %12ld compared, %ld differ\n", t->name, t->compared, t->differing);
    differing += t->differing;
  }
  bool reached = true;
  for (const coverage* c :
       {&product_ties, &cancellations, &subnormal_results, &overflows, &subnormal_doubles}) {
    std::printf("%-34s %12ld\n", c->name, c->reached);
    reached = reached && c->reached > 0;
  }
  std::printf("%ld operand pairs: %ld results differ from the x87 unit's\n", pairs, differing);
  if (!reached) std::printf("FAILED: the operands did not reach every case above\n");
  return differing == 0 && reached ? 0 : 1;
}
