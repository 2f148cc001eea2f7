// Digests of what the tables are made from, for comparing one system's
// build with another's without the values themselves: each line is a block
// of values and a 64-bit FNV-1a hash of their bytes.
//
//   sin-cos: the launch sine and cosine (long double, all 80 bits) of every
//   angle from 0 to 90 degrees in steps of 0.001, 1,000 angles a line, as
//   the programs take them from the typed angle.
//   closed-form: drag-compare's closed form for linear drag, whose
//   exponential is taken once a row, at a million rows of 10,000 random
//   launches, 20,000 rows a line: Xt and Yt as the table prints them. Each
//   launch gives its last row and 99 others; speeds from 0.1 m/s to
//   1000 km/s, a fifth of them above 100 km/s where the exponential's
//   argument passes −1, and 50,000 to 500,000 rows.
//
// The launches come from integer arithmetic and divisions only, which give
// the same doubles everywhere, and none of the C library's functions.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "linear_drag.h"
#include "physics/launch.h"
#include "physics/motion.h"
#include "physics/x87_precision.h"
#include "table/general_format.h"
#include "table/table_size.h"

namespace {

struct digest {
  std::uint64_t hash = 14695981039346656037ull;
  void add(const void* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      hash ^= static_cast<const unsigned char*>(bytes)[i];
      hash *= 1099511628211ull;
    }
  }
};

// SplitMix64: the same numbers on every system.
struct random_numbers {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = state += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
};

double power_of_ten(int exponent) {
  double p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

void sine_and_cosine() {
  for (int first = 0; first <= 90000; first += 1000) {
    digest d;
    const int last = first + 999 < 90000 ? first + 999 : 90000;
    for (int i = first; i <= last; ++i) {
      const drag::launch_state start(drag::launch_values(0.1, i / 1000.0, 10));
      d.add(&start.sin_Brad, 10);
      d.add(&start.cos_Brad, 10);
    }
    std::printf("sin-cos %d.%03d to %d.%03d degrees: %016llx\n", first / 1000, first % 1000,
                last / 1000, last % 1000, static_cast<unsigned long long>(d.hash));
  }
}

void closed_form() {
  random_numbers random{20240611};
  constexpr int launches = 10000, rows_each = 100, rows_a_line = 20000;
  digest d;
  long rows = 0;
  for (int launch = 0; launch < launches; ++launch) {
    // Six significant digits, as a user types them: 1.00000 to 9.99999 times
    // a power of ten from 0.1 to 100,000 m/s, or from 100 km/s up.
    const bool fast = random.below(5) == 0;
    const int decade = fast ? 5 : static_cast<int>(random.below(6)) - 1;
    const double digits = static_cast<double>(100000 + random.below(900000));
    const double speed =
        decade >= 5 ? digits * power_of_ten(decade - 5) : digits / power_of_ten(5 - decade);
    const double angle = static_cast<double>(random.below(90001)) / 1000;
    const drag::launch_values probe(1, angle, speed);
    const double flight = probe.flight_time() > 0 ? probe.flight_time() : 2 * speed / drag::g;
    const double step = flight / static_cast<double>(50000 + random.below(450001));
    const drag::launch_values values(step, angle, speed);
    const drag::launch_state start(values);
    const drag::linear_drag_exact exact(start);
    // Row r ≥ 1 holds the closed form at k = r − 1, and the last row is the
    // one before the first vacuum height below 0.
    const auto table_rows = static_cast<drag::step_count>(drag::vacuum_flight_rows(values));
    const drag::step_count last = table_rows - 2;
    for (int j = 0; j < rows_each; ++j) {
      const drag::step_count k =
          j == 0
              ? last
              : static_cast<drag::step_count>(random.below(static_cast<std::uint64_t>(last) + 1));
      const drag::point p = exact.at(k);
      char text[2 * drag::max_general_length + drag::general_slack];
      const std::size_t x_length = drag::format_general(p.x, text);
      const std::size_t length = x_length + drag::format_general(p.y, text + x_length);
      d.add(text, length);
      if (++rows % rows_a_line == 0) {
        std::printf("closed-form rows %ld to %ld: %016llx\n", rows - rows_a_line, rows - 1,
                    static_cast<unsigned long long>(d.hash));
        d = digest{};
      }
    }
  }
}

}  // namespace

int main() {
  drag::use_extended_precision();
  sine_and_cosine();
  closed_form();
}
