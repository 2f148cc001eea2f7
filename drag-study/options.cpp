/*
 * Turns the words of the command line into an options value, or into one line saying what is wrong
 * with them. parse_arguments goes through the words once, storing options as it meets them and
 * setting the launch's numbers aside until the end, when exactly two must remain: the speed, then
 * the angle. It judges each value by itself; check_flight then weighs the launch and the steps
 * against the vacuum flight time, so it must run on options that are already filled. Both return
 * an empty string for success, and after an error from parse_arguments the options may be partly
 * filled.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "table/general_format.h"

namespace drag::study {
namespace {

// A whole finite number in C notation (a decimal point, an optional
// exponent); false for anything else, a decimal comma included.
bool read_number(const std::string& text, double& value) {
  // from_chars ignores the locale but does not accept a leading plus, so that is stepped over
  // first. It stops at the first character that cannot belong to the number: "0,01" ends at the
  // comma, which is not the end of the text, and is refused. It also reads "inf" and "nan", hence
  // the finite check. On false, value may already hold the part that was read.
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && first != last && std::isfinite(value);
}

constexpr char point_hint[] = "write decimals with a point";

// The steps of --steps: positive numbers apart by commas, studied from the
// largest down, each once.
std::string read_steps(const std::string& list, std::vector<double>& steps) {
  // A second --steps on the command line replaces the first list instead of adding to it.
  steps.clear();
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // For "0.1,0.05" the first comma is at 3, so the item is "0.1" and from becomes 4; then no
    // comma is found and substr takes the rest, "0.05". A doubled or trailing comma gives an empty
    // item, which read_number refuses.
    const std::string item = list.substr(from, comma == std::string::npos ? comma : comma - from);
    double step = 0;
    if (!read_number(item, step))
      return "--steps: '" + item + "' is not a number (steps are apart by commas; " + point_hint +
             ", as 0.01)";
    if (!(step > 0))
      return "--steps: a step must be longer than 0 s, not " + item +
             " (steps are apart by commas; " + point_hint + ", as 0.01)";
    steps.push_back(step);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // unique drops only equal neighbours, so the sort must come first: 0.05, 0.1, 0.05 becomes 0.1,
  // 0.05, 0.05 and then 0.1, 0.05. fit_order depends on this too, as it accepts a pair of steps
  // only when the first is the larger.
  std::sort(steps.begin(), steps.end(), std::greater<double>());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  return "";
}

// The choice that `value` names among `choices`; false for another word.
template <class Choice>
bool read_choice(const std::string& value, Choice& choice,
                 std::initializer_list<std::pair<const char*, std::decay_t<Choice>>> choices) {
  // When no word matches, choice keeps the value it had. The type of the list follows from choice
  // alone, as decay_t takes no part in deduction; this is what lets callers write the pairs as
  // plain braces.
  for (const auto& [word, meaning] : choices)
    if (value == word) {
      choice = meaning;
      return true;
    }
  return false;
}

// The text must be strictly longer than the ending, so a bare ".png" with no name before it does
// not count.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string parse_arguments(const std::vector<std::string>& arguments, options& out) {
  // The words are kept as text, so that a wrong one can be quoted in the message and the count can
  // be judged before either is read.
  std::vector<std::string> numbers;
  bool options_end = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    double number = 0;
    // A negative number is the launch's, not an option.
    if (options_end || argument.size() < 2 || argument[0] != '-' || read_number(argument, number)) {
      // A lone "-" comes here as well, being shorter than two characters, and is refused below as
      // not a number. After "--" every word comes here, whatever it starts with.
      numbers.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      // Help ends the reading at once, so later words go unchecked and the speed and angle may
      // still be unset. The caller has to look at help before using the launch.
      out.help = true;
      return "";
    }
    if (argument == "--tsv") {
      out.tsv = true;
      continue;
    }
    // The options with a value, as --name VALUE or --name=VALUE.
    const std::size_t equals = argument.find('=');
    // Only the first equals sign divides name from value, so --plot=a=b.png gives the name
    // a=b.png. Without one, substr takes the whole argument as the name.
    const std::string name = argument.substr(0, equals);
    if (name != "--model" && name != "--start" && name != "--steps" && name != "--seconds" &&
        name != "--plot")
      return "unknown option " + argument + " (see --help)";
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Moving i on keeps the value from being read again as an argument. The next word is taken
      // even if it starts with a dash: in "--steps -1" the -1 reaches read_steps and is refused
      // there as not longer than 0.
      value = arguments[++i];
    } else {
      return name + " needs a value (see --help)";
    }
    if (name == "--model") {
      if (!read_choice(value, out.what.law,
                       {{"linear", drag_law::linear}, {"quadratic", drag_law::quadratic}}))
        return "--model " + value + ": say linear or quadratic";
    } else if (name == "--start") {
      if (!read_choice(value, out.what.from,
                       {{"table", start::table}, {"second-order", start::second_order}}))
        return "--start " + value + ": say table or second-order";
    } else if (name == "--steps") {
      const std::string wrong = read_steps(value, out.steps);
      if (!wrong.empty()) return wrong;
    } else if (name == "--seconds") {
      if (!read_number(value, out.seconds) || !(out.seconds > 0))
        return "--seconds " + value + ": say how many seconds the study may take, a number above 0";
    } else {
      if (!ends_with(value, ".png") && !ends_with(value, ".svg"))
        return "--plot " + value + ": name the picture FILE.png (or FILE.svg for SVG)";
      // gnuplot_script writes this name inside a quoted string on a single script line, and its
      // quoting doubles quote marks but leaves line breaks as they are. One in the name would cut
      // the set output command in two.
      if (value.find_first_of("\n\r") != std::string::npos)
        return "--plot: a picture's name cannot hold a line break";
      out.plot = value;
    }
  }
  // Counting after the loop lets options stand before, between or after the two numbers.
  if (numbers.size() != 2)
    return numbers.empty() ? "give the launch speed Vo in m/s and the angle in degrees (see --help)"
           : numbers.size() == 1
               ? "give the angle in degrees after the speed " + numbers[0] + " (see --help)"
               : "too many numbers: give the launch speed and "
                 "the angle only, as 10 45 (see --help)";
  // These words may have come in merely because they do not start with a dash, or because they
  // follow "--", so they are first checked as numbers here.
  if (!read_number(numbers[0], out.what.Vo))
    return "the launch speed '" + numbers[0] + "' is not a number (" + point_hint + ", as 10.5)";
  if (!read_number(numbers[1], out.what.Agrad))
    return "the angle '" + numbers[1] + "' is not a number (" + point_hint + ", as 45)";
  return "";
}

// With no steps given the loop has nothing to do, and only the launch itself is judged.
std::string check_flight(const options& o) {
  const double T = vacuum_flight_time(o.what);
  // Written as a negation so that a flight time that is not a number is refused along with 0 and
  // negative ones.
  if (!(T > 0))
    return "at " + six_digits(o.what.Vo) + " m/s and " + six_digits(o.what.Agrad) +
           " degrees the body never leaves the ground (vacuum flight time " + six_digits(T) +
           " s), so no step fits in its flight: give a speed above 0 and an angle above 0 and "
           "below 180 degrees";
  // With T = 1.44 s, a step of 0.36 s still passes and a longer one does not. At the short end the
  // limit is 2^50 steps: study_step lets a run go on for about twice the flight, 2^51 steps, and
  // the half-step reference takes two for each of those, 2^52. That stays below 2^53, up to which
  // a double holds every whole number.
  for (const double step : o.steps) {
    if (step > T / 4)
      return "--steps: " + six_digits(step) + " s is longer than a quarter of the flight (" +
             six_digits(T) + " s in vacuum): the flight must hold at least four steps";
    // Every step count must stay exact in a double, the half step's too.
    if (flight_steps(o.what, step) > 0x1p50)
      return "--steps: " + six_digits(step) + " s is too short: the flight would take " +
             six_digits(flight_steps(o.what, step)) + " steps";
  }
  return "";
}

// The text repeats values that the code sets elsewhere: the defaults in options and launch, the
// quarter of the flight in check_flight and the 10% in fit_order. A change to one of them needs
// the same change here.
std::string usage() {
  return R"(Usage: drag-study [OPTION]... Vo ANGLE

How the error of the tables' Verlet integrations shrinks with their step.
For each step, runs the integration of a launch at Vo m/s and ANGLE degrees
in memory, with the same arithmetic as the tables of drag-compare and
drag-verlet, and writes no table. Reports for each step the steps of the
flight, the largest height error over the flight and the range error, as
computed (17 digits) and as the tables' six digits would show them (the
same error between the printed values). Then the observed order: the slope
of log error against log step over the longest run of consecutive steps
whose error ratios agree with the step ratios (to one whole power) within
10%, and the step where that run ends.

  --model linear|quadratic   the drag law (default linear): linear drag
                             against its exact solution, quadratic drag,
                             which has none, against the same integration
                             at half the step
  --start table|second-order the position one step before the launch:
                             the tables' one launch-velocity step behind
                             the launch point (default), or
                             X0 - v0*h + a0*h^2/2, a0 the acceleration at
                             launch with its drag, true to second order
  --steps S1,S2,...          the steps in seconds, apart by commas, each at
                             most a quarter of the vacuum flight time T
                             (default: 0.1*T and its halvings, as many as
                             fit in --seconds)
  --seconds N                how long the default steps may take, in
                             seconds (default 10)
  --tsv                      tab-separated values for scripts: a header
                             line, a line per step, the fits as # lines
  --plot FILE.png            also draw both errors against the step on
                             log-log axes with gnuplot, with the fitted
                             lines and the tables' six-digit resolution
                             (FILE.svg for an SVG picture)
  -h, --help                 show this help and exit

The height error is the integration's height minus the reference's at the
same times, the one of the largest size while the reference is in the air;
the range error, the integration's range minus the reference's, each where
its points cross the launch height. Exit status 0, or 1 with one line on
standard error saying what was wrong. --plot needs gnuplot (Debian:
gnuplot-nox).
)";
}

}  // namespace drag::study
