/*
 * Fits the orders of a study's errors and puts the result into words, tab-separated values or a
 * gnuplot script. finish comes first: it gathers the launch, its flight time and the errors into a
 * study_result and fits the height and range errors separately. The three writers only read that
 * result and return strings, leaving output to the caller. They rely on the errors running from
 * the largest step to the smallest, and on the fits' first and last being indices into that same
 * list.
 */
#include "report.h"

#include <cmath>
#include <cstdio>

#include "table/general_format.h"

namespace drag::study {
namespace {

// Every digit of a double, enough to read back the same double.
std::string full(double v) {
  // The longest text %.17g gives for a finite double has 24 characters, as
  // -2.2250738585072014e-308, so 32 leave room for the closing null.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// `text` right-aligned in `width` characters, behind at least one blank.
std::string right(const std::string& text, std::size_t width) {
  // In a width of 12, "0.1" gets nine blanks. A text of 12 characters or more gets one and pushes
  // the rest of its row to the right, but the columns never run together.
  return std::string(text.size() < width ? width - text.size() : 1, ' ') + text;
}

// snprintf cuts a text longer than 31 characters rather than writing past the array.
std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

const char* law_name(drag_law law) { return law == drag_law::linear ? "linear" : "quadratic"; }

std::string launch_name(const study_result& r) {
  return std::string(law_name(r.what.law)) + " drag, Vo = " + six_digits(r.what.Vo) + " m/s at " +
         six_digits(r.what.Agrad) + " degrees";
}

const char* start_name(start from) {
  return from == start::table
             ? "the tables' start, one launch-velocity step behind the launch point"
             : "the second-order start, X0 - v0*h + a0*h^2/2";
}

// The wording has to match study_step, which picks the reference by the same law.
const char* reference_name(drag_law law) {
  return law == drag_law::linear ? "the exact solution" : "the same integration at half the step";
}

// g·T/2: the start of the tables puts the integration's height g·h·t/2
// below the true one, which at landing is this times the step. Against the
// run at half the step, whose own start error is half as large, half again.
double table_start_coefficient(const study_result& r) {
  // With T = 2 s this gives g for linear drag and g/2 for quadratic, so at a step of 0.1 s the
  // start alone accounts for 0.1·g or 0.05·g metres at landing.
  const double at_landing = g * r.flight_time / 2;
  return r.what.law == drag_law::linear ? at_landing : at_landing / 2;
}

std::string fit_line(const char* name, const study_result& r, const order_fit& fit) {
  std::string line = name;
  if (!fit.found)
    return line +
           ": no order observed (no two consecutive steps whose errors follow a power "
           "of the step within 10%)\n";
  // The larger index belongs to the smaller step, so first is the upper end of the run and last
  // the lower.
  const double first = r.errors[fit.first].step;
  const double last = r.errors[fit.last].step;
  line += ": order " + fixed(fit.order, 3) + " from step " + six_digits(first) + " down to " +
          six_digits(last);
  // With four steps and a run over indices 0 to 2, last + 1 is 3 and not 4: a smaller step was
  // studied but did not follow the power. When the two are equal, the run ended only because the
  // steps did.
  line += fit.last + 1 == r.errors.size()
              ? ", the smallest step studied"
              : ", where the run ends (below it the error no longer follows step^" +
                    std::to_string(fit.whole_order) + ")";
  return line + "; |error| = " + six_digits(fit.coefficient) + " * step^" + fixed(fit.order, 3) +
         "\n";
}

// The picture's axes cannot show 0 or a not-a-number: gnuplot skips NaN.
std::string plotted(double error) {
  // A logarithmic axis has no place for a sign, so the size alone is drawn. The comparison with 0
  // is false for a not-a-number as well. Writing the word NaN instead of leaving the field out
  // keeps the row at three columns, so the other error of that step is still drawn.
  const double size = std::fabs(error);
  return size > 0 && std::isfinite(size) ? full(size) : "NaN";
}

// A gnuplot string: single-quoted, quotes doubled, so that no name can
// change the script.
std::string quoted(const std::string& text) {
  // The name it's becomes 'it''s'. Within single quotes gnuplot takes backslashes literally, so
  // the quote mark is the one character that needs care here; line breaks pass through unchanged.
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

}  // namespace

double six_digit_unit(double v) {
  // decompose's exponent is that of the first of six digits, so the last digit stands five powers
  // of ten lower: 2.54842 has exponent 0 and a unit of 0.00001, 10.1937 has exponent 1 and a unit
  // of 0.0001. For 0, infinities and not-a-numbers the result is 0.
  const general_decimal d = decompose(v);
  if (d.what != general_decimal::kind::finite || v == 0) return 0;
  return std::pow(10.0, d.exponent - 5);
}

study_result finish(const launch& what, std::vector<step_errors> errors) {
  study_result r;
  r.what = what;
  r.flight_time = vacuum_flight_time(what);
  // errors is moved from here, so everything below must read r.errors instead.
  r.errors = std::move(errors);
  // The three lists are filled side by side, one entry for each error, so that an index found by
  // fit_order points to the same step in r.errors. With no errors the lists stay empty and both
  // fits come back as not found.
  std::vector<double> steps, heights, ranges;
  for (const step_errors& e : r.errors) {
    steps.push_back(e.step);
    heights.push_back(e.height);
    ranges.push_back(e.range);
  }
  r.height = fit_order(steps, heights);
  r.range = fit_order(steps, ranges);
  return r;
}

std::string text_report(const study_result& r) {
  std::string out = "drag-study: " + launch_name(r) +
                    ", vacuum flight time T = " + six_digits(r.flight_time) + " s\n";
  out += std::string("Start: ") + start_name(r.what.from) + ".\n";
  out += std::string("Errors: the integration minus ") + reference_name(r.what.law) +
         ", at the same times; as computed and as the tables' six digits show them.\n\n";
  // full_width is the 24 characters of the longest 17-digit number and a blank. The 25 subtracted
  // in the heading is the two blanks and the 23 characters of "largest height error, m"; 14 more
  // blanks fill the 39 of a column pair, so the range heading starts where the second pair does. A
  // new heading text needs a new count.
  constexpr std::size_t step_width = 12, count_width = 12, full_width = 25, six_width = 14;
  out += right("step, s", step_width) + right("steps", count_width) + "  " +
         std::string("largest height error, m") + std::string(full_width + six_width - 25, ' ') +
         "  range error, m\n";
  // The same two headings serve the height errors and the range errors, so both pairs must keep
  // equal widths.
  const std::string pair = right("as computed", full_width) + right("as printed", six_width);
  out += std::string(step_width + count_width, ' ') + pair + pair + "\n";
  for (const step_errors& e : r.errors)
    out += right(six_digits(e.step), step_width) + right(std::to_string(e.steps), count_width) +
           right(full(e.height), full_width) + right(six_digits(e.height_six), six_width) +
           right(full(e.range), full_width) + right(six_digits(e.range_six), six_width) + "\n";
  out += "\n" + fit_line("Height error", r, r.height) + fit_line("Range error", r, r.range);
  out += "The tables' start alone puts the height g*h*t/2 below the true one: " +
         six_digits(table_start_coefficient(r)) + " m/s times the step at landing" +
         (r.what.law == drag_law::linear ? "" : ", against the run at half the step") + ".\n";
  if (!r.errors.empty()) {
    // The errors run down to the smallest step, so back() is that step. The peak is the highest of
    // the sampled heights, and the samples lie closest together there.
    const step_errors& last = r.errors.back();
    out += "The tables' six digits resolve " + six_digits(six_digit_unit(last.peak)) +
           " m at the peak height (" + six_digits(last.peak) + " m) and " +
           six_digits(six_digit_unit(last.reference_range)) + " m in the range (" +
           six_digits(last.reference_range) + " m).\n";
  }
  return out;
}

std::string tsv_report(const study_result& r) {
  std::string out =
      "step\tsteps\theight_error\theight_error_printed\trange_error\trange_error_printed\t"
      "reference_peak\treference_range\n";
  // The printed errors are written with 17 digits too: they are differences of values rounded to
  // six digits, and a script should read back exactly those doubles. The cost is that 0.1 appears
  // as 0.10000000000000001.
  for (const step_errors& e : r.errors)
    out += full(e.step) + '\t' + std::to_string(e.steps) + '\t' + full(e.height) + '\t' +
           full(e.height_six) + '\t' + full(e.range) + '\t' + full(e.range_six) + '\t' +
           full(e.peak) + '\t' + full(e.reference_range) + '\n';
  // Within this function the name hides the fit_line above, whose sentences are meant for people.
  // The leading # lets a script tell these lines from the rows.
  auto fit_line = [&](const char* name, const order_fit& fit) {
    if (!fit.found) return std::string("# ") + name + " no order observed\n";
    return std::string("# ") + name + " order " + full(fit.order) + " coefficient " +
           full(fit.coefficient) + " from " + full(r.errors[fit.first].step) + " to " +
           full(r.errors[fit.last].step) + "\n";
  };
  return out + fit_line("height_error", r.height) + fit_line("range_error", r.range);
}

std::string gnuplot_script(const study_result& r, const std::string& picture) {
  // Any ending but .svg gets the PNG terminal; parse_arguments has already limited the endings to
  // the two.
  const bool svg = picture.size() >= 4 && picture.compare(picture.size() - 4, 4, ".svg") == 0;
  std::string s;
  // noenhanced makes gnuplot show ^ and _ in the titles as they are, as in h^2, instead of raising
  // or lowering what follows.
  s += svg ? "set terminal svg size 1000,700 noenhanced font 'sans,11' background rgb 'white'\n"
           : "set terminal pngcairo size 1000,700 noenhanced font 'sans,11'\n";
  s += "set output " + quoted(picture) + "\n";
  s += "set encoding utf8\nset logscale xy\nset format x '%g'\nset format y '%g'\nset grid\n";
  s += "set key outside below center horizontal maxcols 2\n";
  s += "set xlabel 'step h, s'\nset ylabel '|error|, m'\n";
  // Half a halving of room on either side, which a single step needs too.
  if (!r.errors.empty())
    s += "set xrange [" + full(r.errors.back().step / 1.5) + ":" +
         full(r.errors.front().step * 1.5) + "]\n";
  // The line break between the two title lines needs double quotes, since gnuplot does not turn \n
  // into a break inside single ones. It is therefore a string of its own, joined to the quoted
  // parts by gnuplot's dot operator.
  s += "set title " + quoted(launch_name(r) + ", " + start_name(r.what.from)) + " . \"\\n\" . " +
       quoted(std::string("errors against ") + reference_name(r.what.law)) + "\n";
  s += "$errors << EOD\n";
  for (const step_errors& e : r.errors)
    s += full(e.step) + ' ' + plotted(e.height) + ' ' + plotted(e.range) + '\n';
  s += "EOD\n";
  // Columns 2 and 3 follow the order in which the rows above were written: step, height error,
  // range error.
  std::string plot =
      "plot $errors using 1:2 with linespoints linewidth 2 pointtype 7 linecolor "
      "rgb '#d55e00' title 'largest height error over the flight', "
      "$errors using 1:3 with linespoints linewidth 2 pointtype 5 linecolor rgb "
      "'#0072b2' title 'range error'";
  // Each fitted line over the run it was fitted on: its two ends.
  // Drawn over the errors they follow, in grey and black so that they show.
  auto fitted = [&](const char* block, const char* what, const order_fit& fit, const char* colour,
                    const char* dashes) {
    // Without a fit neither the data block nor its plot entry is added, so the plot command never
    // names a block that does not exist.
    if (!fit.found) return;
    s += std::string("$") + block + " << EOD\n";
    // A power law is a straight line on log-log axes, so two points draw all of it. With
    // coefficient 5 and order 1, steps of 0.1 and 0.025 give 0.5 and 0.125.
    for (const std::size_t i : {fit.first, fit.last}) {
      const double h = r.errors[i].step;
      s += full(h) + ' ' + full(fit.coefficient * std::pow(h, fit.order)) + '\n';
    }
    s += "EOD\n";
    plot += std::string(", $") + block + " using 1:2 with lines dashtype " + dashes +
            " linewidth 2 linecolor rgb '" + colour + "' title " +
            quoted(std::string("fit to the ") + what + ": " + six_digits(fit.coefficient) +
                   " * h^" + fixed(fit.order, 3));
  };
  fitted("height_fit", "height error", r.height, "#000000", "2");
  fitted("range_fit", "range error", r.range, "#808080", "4");
  // What the tables' six digits resolve: below these, a table shows the
  // error as whole units of its last digit, or not at all.
  if (!r.errors.empty()) {
    const step_errors& last = r.errors.back();
    // A plain number in a plot command is a constant function, drawn as a level line across the
    // whole width. Each takes the colour of the error it belongs to.
    plot += ", " + full(six_digit_unit(last.peak)) +
            " with lines dashtype 3 linewidth 2 linecolor rgb '#d55e00' title " +
            quoted("six printed digits of the peak height (" + six_digits(last.peak) +
                   " m): " + six_digits(six_digit_unit(last.peak)) + " m");
    plot += ", " + full(six_digit_unit(last.reference_range)) +
            " with lines dashtype 3 linewidth 2 linecolor rgb '#0072b2' title " +
            quoted("six printed digits of the range (" + six_digits(last.reference_range) +
                   " m): " + six_digits(six_digit_unit(last.reference_range)) + " m");
  }
  // The plot command has to come last, because gnuplot needs the data blocks in s defined before
  // it draws from them. That is why the two strings are built separately.
  return s + plot + "\n";
}

}  // namespace drag::study
