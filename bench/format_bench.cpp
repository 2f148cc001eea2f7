// The table's number formatter beside snprintf "%.6g" and std::to_chars with
// precision 6, on the values the tables hold and on random bit patterns; and,
// for scale, what a row's arithmetic costs on its own: one step of the
// quadratic-drag integration, and the closed form's exponential (the C
// library's expl on x86, its computation redone in the portable arithmetic
// where the build asks for that).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fly.h"
#include "functia.h"
#include "linear_drag.h"
#include "physics/launch.h"
#include "physics/library_exp.h"
#include "physics/motion.h"
#include "table/general_format.h"
#include "table/table_layout.h"

namespace {

using drag::field_layout;

// Every value of drag-compare's table for 10 m/s, 45 degrees, step 1e-4.
const std::vector<double>& table_values() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    const drag::launch_state start(drag::launch_values(1e-4, 45, 10));
    drag::quadratic_drag_verlet quadratic(start);
    drag::linear_drag_verlet linear(start);
    const drag::linear_drag_exact exact(start);
    for (drag::step_count k = 0; drag::vacuum_at(start, k).y >= 0; ++k) {
      const drag::point vacuum = drag::vacuum_at(start, k);
      const drag::point closed = exact.at(k);
      for (double x : {vacuum.x, vacuum.y, closed.x, closed.y, quadratic.Xv, quadratic.Yv,
                       linear.Xv2, linear.Yv2})
        v.push_back(x);
      quadratic.advance();
      linear.advance();
    }
    return v;
  }();
  return values;
}

const std::vector<double>& random_values() {
  static const std::vector<double> values = [] {
    std::vector<double> v(1 << 16);
    std::mt19937_64 random(42);
    for (double& x : v) {
      std::uint64_t bits;
      do bits = random();
      while (((bits >> 52) & 0x7ff) == 0x7ff);
      std::memcpy(&x, &bits, sizeof x);
    }
    return v;
  }();
  return values;
}

// Each iteration formats every value once, so that the benchmark loop's own
// cost is spread over thousands of values; "per value" is the time of one.
// The formatter is a template argument, so that its call is direct and can
// be inlined, as it is in the row loops.
template <std::size_t (*format)(double, char*)>
void run(benchmark::State& state, const std::vector<double>& values) {
  char text[64];
  for (auto _ : state) {
    for (const double v : values) {
      benchmark::DoNotOptimize(format(v, text));
      benchmark::ClobberMemory();
    }
  }
  const auto count = static_cast<double>(state.iterations()) * static_cast<double>(values.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(count));
  state.counters["per value"] =
      benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::size_t with_formatter(double v, char* text) { return drag::format_general(v, text); }
std::size_t with_snprintf(double v, char* text) {
  return static_cast<std::size_t>(std::snprintf(text, 64, "%.6g", v));
}
std::size_t with_to_chars(double v, char* text) {
  return static_cast<std::size_t>(
      std::to_chars(text, text + 64, v, std::chars_format::general, 6).ptr - text);
}
std::size_t with_field(double v, char* text) {
  return static_cast<std::size_t>(drag::put_field(text, v, 20) - text);
}
// The field laid out with SSSE3 byte shuffles, as the programs lay it out
// where the processor has them.
std::size_t with_shuffled_field(double v, char* text) {
  return static_cast<std::size_t>(drag::put_field<drag::field_layout::shuffled>(text, v, 20) -
                                  text);
}

// Whole rows of drag-compare's and drag-verlet's tables in each field
// layout; "per value" is the time of one field.
template <field_layout how, std::size_t N, const auto& layout>
void rows(benchmark::State& state, const std::array<std::size_t, N>& columns) {
  if (how == field_layout::shuffled && !drag::detail::shuffled_fields)
    return state.SkipWithError("this processor has no SSSE3");
  if (how == field_layout::wide && !drag::detail::wide_fields)
    return state.SkipWithError("this processor has no AVX2");
  const std::vector<double>& values = table_values();
  std::vector<std::array<double, N>> table;
  for (std::size_t at = 0; at + 8 <= values.size(); at += 8) {
    std::array<double, N> row{};
    for (std::size_t i = 0; i < N; ++i) row[i] = values[at + columns[i]];
    table.push_back(row);
  }
  // A block of rows at a time into one text, as the pipeline formats them.
  constexpr std::size_t block = 256;
  std::vector<char> text(block * (drag::longest_line(layout) + drag::general_slack));
  for (auto _ : state) {
    for (std::size_t first = 0; first + block <= table.size(); first += block) {
      char* out = text.data();
      if constexpr (how == field_layout::wide) {
        out = drag::put_rows_wide<layout>(out, table.data() + first, block);
      } else {
        for (std::size_t i = first; i < first + block; ++i)
          out = drag::put_row_as<how>(out, table[i], layout);
      }
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  }
  const auto count = static_cast<double>(state.iterations()) *
                     static_cast<double>(table.size() / block * block) * static_cast<double>(N);
  state.counters["per value"] =
      benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
template <field_layout how>
void compare_rows(benchmark::State& s) {
  rows<how, 8, drag::four_trajectory_layout>(s, {0, 1, 2, 3, 4, 5, 6, 7});
}
template <field_layout how>
void verlet_rows(benchmark::State& s) {
  rows<how, 4, drag::two_trajectory_layout>(s, {0, 1, 4, 5});
}

void table_formatter(benchmark::State& s) { run<with_formatter>(s, table_values()); }
void table_field(benchmark::State& s) { run<with_field>(s, table_values()); }
void table_field_shuffled(benchmark::State& s) {
  if (!drag::detail::shuffled_fields) return s.SkipWithError("this processor has no SSSE3");
  run<with_shuffled_field>(s, table_values());
}
void table_snprintf(benchmark::State& s) { run<with_snprintf>(s, table_values()); }
void table_to_chars(benchmark::State& s) { run<with_to_chars>(s, table_values()); }
void random_formatter(benchmark::State& s) { run<with_formatter>(s, random_values()); }
void random_snprintf(benchmark::State& s) { run<with_snprintf>(s, random_values()); }
void random_to_chars(benchmark::State& s) { run<with_to_chars>(s, random_values()); }

// Each step waits for the one before: this is the latency of the chain.
void quadratic_step(benchmark::State& state) {
  const drag::launch_state start(drag::launch_values(1e-6, 45, 10));
  drag::quadratic_drag_verlet drag(start);
  for (auto _ : state) {
    drag.advance();
    if (drag.Yv < 0) drag = drag::quadratic_drag_verlet(start);
  }
  benchmark::DoNotOptimize(drag.Yv);
  state.SetItemsProcessed(state.iterations());
}

// The exponential of drag-compare's closed form on the arguments of a run at
// step 1e-6; the calls do not depend on each other.
void closed_form_exp(benchmark::State& state) {
  drag::step_count k = 0;
  for (auto _ : state) {
    const double t = static_cast<double>(k);
    const double argument = drag::to_double(-drag::extended{drag::table_constants.n} * t * 1e-6 /
                                            drag::table_constants.m);
    benchmark::DoNotOptimize(drag::library_exp(argument));
    if (++k == 1443076) k = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(compare_rows<field_layout::plain>);
BENCHMARK(compare_rows<field_layout::shuffled>);
BENCHMARK(compare_rows<field_layout::wide>);
BENCHMARK(verlet_rows<field_layout::plain>);
BENCHMARK(verlet_rows<field_layout::shuffled>);
BENCHMARK(verlet_rows<field_layout::wide>);
BENCHMARK(table_formatter);
BENCHMARK(table_field);
BENCHMARK(table_field_shuffled);
BENCHMARK(table_snprintf);
BENCHMARK(table_to_chars);
BENCHMARK(random_formatter);
BENCHMARK(random_snprintf);
BENCHMARK(random_to_chars);
BENCHMARK(quadratic_step);
BENCHMARK(closed_form_exp);

// Before timing anything: a longer seeded sample than the test suite's, of
// random bit patterns and of decimal ties with their neighbours, each
// compared byte for byte with snprintf "%*.6g" in a 20-wide field.
int check_against_printf(long patterns, long ties) {
  std::mt19937_64 random(20261220);
  long mismatches = 0;
  auto compare = [&mismatches](double v) {
    char expected[64];
    char got[64];
    std::snprintf(expected, sizeof expected, "%20.6g", v);
    const char* end = drag::put_field(got, v, 20);
    if (std::string(got, static_cast<std::size_t>(end - got)) != expected && ++mismatches <= 10) {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      std::fprintf(stderr, "mismatch 0x%016llx: printf \"%s\", got \"%.*s\"\n",
                   static_cast<unsigned long long>(bits), expected, static_cast<int>(end - got),
                   got);
    }
  };
  for (long i = 0; i < patterns; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    compare(v);
  }
  std::uniform_int_distribution<long> digits(100000, 999999);
  std::uniform_int_distribution<int> scale(-320, 300);
  for (long i = 0; i < ties; ++i) {
    const double tie = (static_cast<double>(digits(random)) + 0.5) * std::pow(10.0, scale(random));
    compare(std::nextafter(tie, 0.0));
    compare(tie);
    compare(std::nextafter(tie, INFINITY));
  }
  std::printf(
      "exactness: %ld random bit patterns and %ld decimal ties with their neighbours "
      "against snprintf: %ld mismatches\n",
      patterns, ties, mismatches);
  return mismatches == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (check_against_printf(10000000, 1000000) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
