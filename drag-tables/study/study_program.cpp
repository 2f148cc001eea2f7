#include "study_program.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "commands.h"
#include "console/console.h"
#include "console/cp1251.h"
#include "console/progress.h"
#include "physics/x87_precision.h"
#include "pictures.h"
#include "report.h"
#include "table/ending_signals.h"
#include "words.h"

namespace drag::study {
namespace {

// The first of the default steps is a tenth of the flight; the one whose
// time judges the others takes at least this many integration steps.
constexpr double first_share = 0.1;
constexpr double judged_steps = 65536;
constexpr int fewest_default_steps = 4;

// "drag-tables study: 52% of 123456789 integration steps, 12 s left", in
// code page 1251 as the progress line writes it.
std::string study_progress(std::uint64_t steps, double expected, std::uint64_t,
                           double seconds_left) {
  char count[32], share[16], left[16];
  const double part = std::fmin(std::floor(static_cast<double>(steps) / expected * 100), 99);
  std::snprintf(share, sizeof share, "%.0f", part);
  std::snprintf(count, sizeof count, "%.0f", expected);
  std::string line = companion::say({"drag-tables study: %1% of %2 integration steps",
                                     "drag-tables study: %1% из %2 шагов расчёта"},
                                    {share, count});
  if (seconds_left >= 0) {
    const double whole = std::ceil(seconds_left);
    std::snprintf(left, sizeof left, "%.0f", whole < 120 ? whole : std::ceil(whole / 60));
    line += whole < 120 ? companion::say({", %1 s left", ", осталось %1 с"}, {left})
                        : companion::say({", %1 min left", ", осталось %1 мин"}, {left});
  }
  std::string cp1251;
  append_cp1251(cp1251, line);
  return cp1251;
}

}  // namespace

std::vector<step_errors> run_study(const options& o,
                                   const std::function<void(double expected_steps)>& begin,
                                   const progress_hook& progress) {
  const launch& l = o.what;
  std::vector<step_errors> errors;
  if (!o.steps.empty()) {
    double expected = 0;
    for (const double step : o.steps) expected += flight_steps(l, step);
    begin(expected);
    for (const double step : o.steps) errors.push_back(study_step(l, step, progress));
    return errors;
  }
  const double T = vacuum_flight_time(l);
  auto step_at = [&](int i) { return std::ldexp(first_share * T, -i); };
  auto work = [&](int i) { return flight_steps(l, step_at(i)); };
  int judged = 0;
  while (work(judged) < judged_steps) ++judged;
  const auto before = std::chrono::steady_clock::now();
  const step_errors judged_errors = study_step(l, step_at(judged));
  const double seconds_per_step =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count() /
      work(judged);
  // Each halving doubles the work: the steps that fit, and the work of
  // those not yet done.
  int count = 1;
  double seconds = seconds_per_step * work(0);
  while (work(count) <= 0x1p49 &&
         (count < fewest_default_steps || seconds + seconds_per_step * work(count) <= o.seconds))
    seconds += seconds_per_step * work(count++);
  double expected = 0;
  for (int i = 0; i < count; ++i)
    if (i != judged) expected += work(i);
  begin(expected);
  for (int i = 0; i < count; ++i)
    errors.push_back(i == judged ? judged_errors : study_step(l, step_at(i), progress));
  return errors;
}

int study_main(const std::vector<std::string>& arguments) {
  // The models carry 64-bit significands, as in the tables.
  use_extended_precision();
  options o;
  std::string wrong = parse_arguments(arguments, o);
  if (wrong.empty() && o.help) {
    companion::print(usage());
    return 0;
  }
  if (wrong.empty() && o.version) {
    companion::print(companion::version_text());
    return 0;
  }
  if (wrong.empty()) wrong = check_flight(o);
  if (wrong.empty() && !o.plot.empty()) wrong = companion::unwritable(o.plot);
  if (!wrong.empty()) {
    companion::complain(wrong);
    return 1;
  }
  std::vector<step_errors> errors;
  {
    // While the study runs, an ending (Ctrl-C, a hangup, SIGTERM, on
    // Windows the console closed) takes the progress line off the screen,
    // then ends the program as it would have ended it, as a table's run
    // does; a stop from the terminal (Ctrl-Z) takes it off until the run
    // goes on. Nothing is written before the run is over, so nothing else
    // is left.
    std::optional<progress_line> line;
    ending_signals::set_last_words(&progress_line::erase_when_interrupted);
    console::on_stop_from_terminal(&progress_line::erase_when_stopped);
    const ending_signals::watch watching;
    errors = run_study(
        o, [&](double expected) { line.emplace(expected, study_progress); },
        [&](std::uint64_t steps) { line->advance(steps, 0); });
    console::on_stop_from_terminal(nullptr);
    line.reset();
    ending_signals::set_last_words(nullptr);
  }
  const study_result result = finish(o.what, errors);
  companion::print(o.tsv ? tsv_report(result) : text_report(result));
  if (!o.plot.empty()) {
    const std::string problem = companion::draw(gnuplot_script(result, o.plot), o.plot);
    if (!problem.empty()) {
      companion::complain(problem);
      return 1;
    }
  }
  return 0;
}

}  // namespace drag::study
