#include "study_program.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/progress.h"
#include "physics/x87_precision.h"
#include "report.h"

namespace drag::study {
namespace {

// The first of the default steps is a tenth of the flight; the one whose
// time judges the others takes at least this many integration steps.
constexpr double first_share = 0.1;
constexpr double judged_steps = 65536;
constexpr int fewest_default_steps = 4;

// "drag-study: 52% of 123456789 integration steps, 12 s left".
std::string study_progress(std::uint64_t steps, double expected, std::uint64_t,
                           double seconds_left) {
  std::string line = "drag-study: ";
  char text[96];
  const double share = std::fmin(std::floor(static_cast<double>(steps) / expected * 100), 99);
  std::snprintf(text, sizeof text, "%.0f%% of %.0f integration steps", share, expected);
  line += text;
  if (seconds_left >= 0) {
    const double whole = std::ceil(seconds_left);
    std::snprintf(text, sizeof text, whole < 120 ? ", %.0f s left" : ", %.0f min left",
                  whole < 120 ? whole : std::ceil(whole / 60));
    line += text;
  }
  return line;
}

// An interruption takes the progress line off the screen, then ends the
// program as it would have ended it.
extern "C" void erase_and_die(int signal_number) {
  progress_line::erase_when_interrupted();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// gnuplot reads its script from a pipe. Its standard output goes nowhere:
// where it cannot open the picture, it would write the picture there, into
// the report.
#ifdef _WIN32
FILE* open_gnuplot() { return _popen("gnuplot >NUL", "w"); }
int close_gnuplot(FILE* pipe) { return _pclose(pipe); }
#else
FILE* open_gnuplot() {
  // A gnuplot that is not there closes the pipe: the write then fails
  // rather than ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  return popen("gnuplot >/dev/null", "w");
}
int close_gnuplot(FILE* pipe) { return pclose(pipe); }
#endif

// Whether the picture can be written, tried before a study that may take
// long: its file opened for appending, and removed again if it was not there.
std::string picture_unwritable(const std::string& picture) {
  FILE* existing = std::fopen(picture.c_str(), "rb");
  if (existing != nullptr) std::fclose(existing);
  FILE* file = std::fopen(picture.c_str(), "ab");
  if (file == nullptr) return "cannot write the picture " + picture + ": " + std::strerror(errno);
  std::fclose(file);
  if (existing == nullptr) std::remove(picture.c_str());
  return "";
}

bool draw(const study_result& r, const std::string& picture) {
  const std::string script = gnuplot_script(r, picture);
  FILE* gnuplot = open_gnuplot();
  bool drawn =
      gnuplot != nullptr && std::fwrite(script.data(), 1, script.size(), gnuplot) == script.size();
  if (gnuplot != nullptr) drawn = close_gnuplot(gnuplot) == 0 && drawn;
  if (!drawn)
    console::error_line("drag-study: gnuplot could not draw " + picture +
                        " (is gnuplot installed? On Debian: apt-get install gnuplot-nox)");
  return drawn;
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

int study_main(int argc, char** argv) {
  // The models carry 64-bit significands, as in the tables.
  use_extended_precision();
  options o;
  std::string wrong = parse_arguments(std::vector<std::string>(argv + 1, argv + argc), o);
  if (wrong.empty() && !o.help) wrong = check_flight(o);
  if (wrong.empty() && !o.plot.empty()) wrong = picture_unwritable(o.plot);
  if (!wrong.empty()) {
    console::error_line("drag-study: " + wrong);
    return 1;
  }
  if (o.help) {
    console::write(console::channel::output, usage());
    return 0;
  }
  std::optional<progress_line> line;
  // A signal that was ignored (a background job's interruption) stays so.
  for (const int signal_number : {SIGINT, SIGTERM})
    if (std::signal(signal_number, erase_and_die) == SIG_IGN) std::signal(signal_number, SIG_IGN);
  const std::vector<step_errors> errors = run_study(
      o, [&](double expected) { line.emplace(expected, study_progress); },
      [&](std::uint64_t steps) { line->advance(steps, 0); });
  line.reset();
  const study_result result = finish(o.what, errors);
  console::write(console::channel::output, o.tsv ? tsv_report(result) : text_report(result));
  if (!o.plot.empty() && !draw(result, o.plot)) return 1;
  return 0;
}

}  // namespace drag::study
