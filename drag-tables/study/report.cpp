/*
 * Turns the step errors of one launch into something to read: aligned text, tab-separated values,
 * or a gnuplot script. Data enters through finish, which stores the errors and fits an order to
 * the heights and to the ranges. The three writers then take that result read-only and return
 * strings, leaving files and gnuplot itself to the caller. The fits hold indexes into the stored
 * errors, so the two must stay together and in the same sequence. The writers also count on the
 * errors running from the largest step to the smallest, since they take the last entry as the
 * finest step.
 */
#include "report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "table/general_format.h"
#include "words.h"

namespace drag::study {
namespace {

using companion::say;

// The shortest text that reads back as the same double: -0.0705611, not
// the -0.070561100000000002 of seventeen digits, for a value printed in six.
std::string full(double v) {
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // to_chars cannot run out of room here. It writes no terminating zero, which is why the string
  // is built from the end pointer.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// `text` right-aligned in `width` characters, behind at least one blank.
std::string right(const std::string& text, std::size_t width) {
  // Width is measured on the screen and not in bytes: a Cyrillic letter takes two bytes in UTF-8,
  // so size() would pad the Russian headings too little. The comparison comes before the
  // subtraction because the unsigned difference would wrap for a text wider than its column.
  return std::string(
             companion::screen_width(text) < width ? width - companion::screen_width(text) : 1,
             ' ') +
         text;
}

std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string launch_name(const study_result& r) {
  return say(
      r.what.law == drag_law::linear
          ? companion::phrase{"linear drag, Vo = %1 m/s at %2 degrees",
                              "линейное сопротивление, Vo = %1 м/с под углом %2 градусов"}
          : companion::phrase{"quadratic drag, Vo = %1 m/s at %2 degrees",
                              "квадратичное сопротивление, Vo = %1 м/с под углом %2 градусов"},
      {six_digits(r.what.Vo), six_digits(r.what.Agrad)});
}

std::string air_name(const study_result& r) {
  return say({"n = %1, m = %2 kg", "n = %1, m = %2 кг"},
             {six_digits(r.what.air.n), six_digits(r.what.air.m)});
}

std::string start_name(start from) {
  return from == start::table
             ? say({"the tables' start, one launch-velocity step behind the launch point",
                    "начало как в таблицах, на шаг назад по начальной скорости"})
             : say({"the second-order start, X0 - v0*h + a0*h^2/2",
                    "начало второго порядка, X0 - v0*h + a0*h^2/2"});
}

std::string reference_name(drag_law law) {
  return law == drag_law::linear
             ? say({"the exact solution", "точное решение"})
             : say({"the same integration at half the step", "тот же метод с вдвое меньшим шагом"});
}

// g·T/2: the start of the tables puts the integration's height g·h·t/2
// below the true one, which at landing is this times the step. Against the
// run at half the step, whose own start error is half as large, half again.
double table_start_coefficient(const study_result& r) {
  // With g = 9.8 and T = 2 s this is 9.8 m/s, so a step of 0.01 s lowers the height at landing by
  // about 0.098 m; for quadratic drag the figure is 4.9 m/s. T is the vacuum's flight time, so
  // under drag the result is an estimate.
  const double at_landing = g * r.flight_time / 2;
  return r.what.law == drag_law::linear ? at_landing : at_landing / 2;
}

// The indexes in fit are looked up in r.errors, so fit has to be one of r's own. They mean nothing
// until found is set, hence the early return before either is used.
std::string fit_line(const std::string& name, const study_result& r, const order_fit& fit) {
  std::string line = name;
  if (!fit.found)
    return line + say({": no order observed (no two consecutive steps whose errors follow a power "
                       "of the step within 10%)\n",
                       ": порядок не виден (нет двух шагов подряд, чьи ошибки следуют степени "
                       "шага с точностью 10%)\n"});
  const double first = r.errors[fit.first].step;
  const double last = r.errors[fit.last].step;
  line += say({": order %1 from step %2 down to %3", ": порядок %1 от шага %2 до %3"},
              {fixed(fit.order, 3), six_digits(first), six_digits(last)});
  // With five steps studied, last = 4 means that the power held down to the finest one. A smaller
  // index means that the run broke off earlier, and the whole power it had followed is named.
  line += fit.last + 1 == r.errors.size()
              ? say({", the smallest step studied", ", самого малого из шагов"})
              : say({", where the run ends (below it the error no longer follows step^%1)",
                     ", где серия кончается (ниже ошибка уже не следует шаг^%1)"},
                    {std::to_string(fit.whole_order)});
  return line + say({"; |error| = %1 * step^%2\n", "; |ошибка| = %1 * шаг^%2\n"},
                    {six_digits(fit.coefficient), fixed(fit.order, 3)});
}

// The picture's axes cannot show 0 or a not-a-number: gnuplot skips NaN.
std::string plotted(double error) {
  // The sign is dropped because a logarithmic axis takes positive values only. A not-a-number
  // fails the > 0 comparison and an infinity fails isfinite, so both end up as NaN along with 0.
  const double size = std::fabs(error);
  return size > 0 && std::isfinite(size) ? full(size) : "NaN";
}

// A gnuplot string: single-quoted, quotes doubled, so that no name can
// change the script.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (const char c : text) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// The exponent is that of the leading digit: 123.456 has 2, which gives 10^(2-5) = 0.001. Zero has
// no leading digit, and it and non-finite values give 0.
double six_digit_unit(double v) {
  const general_decimal d = decompose(v);
  if (d.what != general_decimal::kind::finite || v == 0) return 0;
  return std::pow(10.0, d.exponent - 5);
}

// The errors are moved into the result first, and the loop then reads r.errors, as the parameter
// no longer holds them. The three columns are filled in step, so index i means the same study step
// in each of them and in r.errors.
study_result finish(const launch& what, std::vector<step_errors> errors) {
  study_result r;
  r.what = what;
  r.flight_time = vacuum_flight_time(what);
  r.errors = std::move(errors);
  std::vector<double> steps, heights, ranges;
  for (const step_errors& e : r.errors) {
    steps.push_back(e.step);
    heights.push_back(e.height);
    ranges.push_back(e.range);
  }
  // The two fits are independent and may cover different runs of steps. A range that is not a
  // number, from a trajectory that never landed, breaks the range's run but not the height's.
  r.height = fit_order(steps, heights);
  r.range = fit_order(steps, ranges);
  return r;
}

std::string text_report(const study_result& r) {
  std::string out = say({"drag-tables study: %1 (%2), vacuum flight time T = %3 s\n",
                         "drag-tables study: %1 (%2), время полёта в пустоте T = %3 с\n"},
                        {launch_name(r), air_name(r), six_digits(r.flight_time)});
  out += say({"Start: %1.\n", "Начало: %1.\n"}, {start_name(r.what.from)});
  out += say({"Errors: the integration minus %1, at the same times; as computed and as the "
              "tables' six digits show them.\n\n",
              "Ошибки: метод минус %1 в те же моменты; как посчитано и как их показывают шесть "
              "цифр таблиц.\n\n"},
             {reference_name(r.what.law)});
  // The headings and the rows share these widths, so a change here moves both. 25 holds the
  // longest text that full can return, 24 characters, and the blank before it.
  constexpr std::size_t step_width = 12, count_width = 12, full_width = 25, six_width = 14;
  const std::string height_head = say({"largest height error, m", "наибольшая ошибка высоты, м"});
  // The height heading is padded to the 39 columns of its two number columns, so that the range
  // heading starts over the range's pair. The guard keeps the unsigned subtraction from wrapping
  // when a translation is wider than that.
  out += right(say({"step, s", "шаг, с"}), step_width) +
         right(say({"steps", "шагов"}), count_width) + "  " + height_head +
         std::string(full_width + six_width > companion::screen_width(height_head)
                         ? full_width + six_width - companion::screen_width(height_head)
                         : 1,
                     ' ') +
         "  " + say({"range error, m", "ошибка дальности, м"}) + "\n";
  const std::string pair = right(say({"as computed", "как посчитано"}), full_width) +
                           right(say({"as printed", "как напечатано"}), six_width);
  out += std::string(step_width + count_width, ' ') + pair + pair + "\n";
  for (const step_errors& e : r.errors)
    out += right(six_digits(e.step), step_width) + right(std::to_string(e.steps), count_width) +
           right(full(e.height), full_width) + right(six_digits(e.height_six), six_width) +
           right(full(e.range), full_width) + right(six_digits(e.range_six), six_width) + "\n";
  out += "\n" + fit_line(say({"Height error", "Ошибка высоты"}), r, r.height) +
         fit_line(say({"Range error", "Ошибка дальности"}), r, r.range);
  // Printed for either start, as the yardstick for the errors above: under the tables' start the
  // height error near landing can be compared with this figure times the step.
  out += say(r.what.law == drag_law::linear
                 ? companion::phrase{"The tables' start alone puts the height g*h*t/2 below the "
                                     "true one: %1 m/s times the step at landing.\n",
                                     "Одно только начало таблиц опускает высоту на g*h*t/2 ниже "
                                     "истинной: %1 м/с, умноженные на шаг, при падении.\n"}
                 : companion::phrase{"The tables' start alone puts the height g*h*t/2 below the "
                                     "true one: %1 m/s times the step at landing, against the run "
                                     "at half the step.\n",
                                     "Одно только начало таблиц опускает высоту на g*h*t/2 ниже "
                                     "истинной: %1 м/с, умноженные на шаг, при падении, против "
                                     "расчёта с вдвое меньшим шагом.\n"},
             {six_digits(table_start_coefficient(r))});
  // The smallest step samples the reference most finely, so its peak and range stand for the whole
  // study. The check is needed because back() on an empty vector is undefined.
  if (!r.errors.empty()) {
    const step_errors& last = r.errors.back();
    out +=
        say({"The tables' six digits resolve %1 m at the peak height (%2 m) and %3 m in the "
             "range (%4 m).\n",
             "Шесть цифр таблиц различают %1 м на высоте вершины (%2 м) и %3 м в дальности (%4 "
             "м).\n"},
            {six_digits(six_digit_unit(last.peak)), six_digits(last.peak),
             six_digits(six_digit_unit(last.reference_range)), six_digits(last.reference_range)});
  }
  return out;
}

// Nothing here goes through say, so the column names and the fit lines are the same in either
// language and scripts can rely on them. Numbers are written in full, to be read back without
// loss.
std::string tsv_report(const study_result& r) {
  std::string out =
      "step\tsteps\theight_error\theight_error_printed\trange_error\trange_error_printed\t"
      "reference_peak\treference_range\n";
  for (const step_errors& e : r.errors)
    out += full(e.step) + '\t' + std::to_string(e.steps) + '\t' + full(e.height) + '\t' +
           full(e.height_six) + '\t' + full(e.range) + '\t' + full(e.range_six) + '\t' +
           full(e.peak) + '\t' + full(e.reference_range) + '\n';
  // Hides the function of the same name above, which writes translated prose. The fits follow the
  // rows as lines starting with #, which a reader of the table has to skip.
  auto fit_line = [&](const char* name, const order_fit& fit) {
    if (!fit.found) return std::string("# ") + name + " no order observed\n";
    return std::string("# ") + name + " order " + full(fit.order) + " coefficient " +
           full(fit.coefficient) + " from " + full(r.errors[fit.first].step) + " to " +
           full(r.errors[fit.last].step) + "\n";
  };
  return out + fit_line("height_error", r.height) + fit_line("range_error", r.range);
}

std::string gnuplot_script(const study_result& r, const std::string& picture) {
  auto named = [&](const char* end) {
    // The length is checked first because size() - 4 would wrap for a shorter name. The match is
    // case-sensitive: a name ending in .SVG is not taken for .svg.
    return picture.size() >= 4 && picture.compare(picture.size() - 4, 4, end) == 0;
  };
  std::string s;
  // Any other ending gets the PNG terminal. The noenhanced option makes gnuplot print ^ and _ as
  // they are; without it the h^2 in the titles would become a superscript.
  s += named(".svg")
           ? "set terminal svg size 1000,700 noenhanced font 'sans,11' background rgb 'white'\n"
       : named(".pdf") ? "set terminal pdfcairo size 10in,7in noenhanced font 'sans,11'\n"
                       : "set terminal pngcairo size 1000,700 noenhanced font 'sans,11'\n";
  // The picture goes to standard output, and from there to its file.
  s += "set output\n";
  // On two logarithmic axes C * h^p is a straight line of slope p, so the order of an error can be
  // read from its slant.
  s += "set encoding utf8\nset logscale xy\nset format x '%g'\nset format y '%g'\nset grid\n";
  s += "set key outside below center horizontal maxcols 2\n";
  s += "set xlabel " + quoted(say({"step h, s", "шаг h, с"})) + "\nset ylabel " +
       quoted(say({"|error|, m", "|ошибка|, м"})) + "\n";
  // Half a halving of room on either side, which a single step needs too.
  if (!r.errors.empty())
    s += "set xrange [" + full(r.errors.back().step / 1.5) + ":" +
         full(r.errors.front().step * 1.5) + "]\n";
  // Gnuplot does not expand \n inside single quotes, so the line break is a double-quoted string
  // of its own, joined to the two quoted parts with the dot operator.
  s += "set title " + quoted(launch_name(r) + ", " + start_name(r.what.from)) + " . \"\\n\" . " +
       quoted(say({"errors against %1", "ошибки против: %1"}, {reference_name(r.what.law)})) + "\n";
  // The data travels inside the script as a named block, so no second file is needed. Its columns
  // are the step, the height error and the range error, which the plot command picks by number.
  s += "$errors << EOD\n";
  for (const step_errors& e : r.errors)
    s += full(e.step) + ' ' + plotted(e.height) + ' ' + plotted(e.range) + '\n';
  s += "EOD\n";
  // The plot command is gathered apart from s because the fits below still add data blocks to s,
  // and gnuplot must have read a block before the command that uses it.
  std::string plot =
      "plot $errors using 1:2 with linespoints linewidth 2 pointtype 7 linecolor rgb '#d55e00' "
      "title " +
      quoted(say({"largest height error over the flight", "наибольшая ошибка высоты за полёт"})) +
      ", $errors using 1:3 with linespoints linewidth 2 pointtype 5 linecolor rgb '#0072b2' "
      "title " +
      quoted(say({"range error", "ошибка дальности"}));
  // Each fitted line over the run it was fitted on: its two ends.
  // Drawn over the errors they follow, in grey and black so that they show.
  auto fitted = [&](const char* block, const std::string& what, const order_fit& fit,
                    const char* colour, const char* dashes) {
    // Without a fit, neither the block nor its curve is added, so the plot command never names a
    // block that does not exist.
    if (!fit.found) return;
    s += std::string("$") + block + " << EOD\n";
    // Two points are enough, as the fitted power is straight on these axes. With C = 4.9 and order
    // 1, a run from 0.1 to 0.025 gives 0.49 and 0.1225.
    for (const std::size_t i : {fit.first, fit.last}) {
      const double h = r.errors[i].step;
      s += full(h) + ' ' + full(fit.coefficient * std::pow(h, fit.order)) + '\n';
    }
    s += "EOD\n";
    plot += std::string(", $") + block + " using 1:2 with lines dashtype " + dashes +
            " linewidth 2 linecolor rgb '" + colour + "' title " +
            quoted(what + ": " + six_digits(fit.coefficient) + " * h^" + fixed(fit.order, 3));
  };
  fitted("height_fit", say({"fit to the height error", "приближение ошибки высоты"}), r.height,
         "#000000", "2");
  fitted("range_fit", say({"fit to the range error", "приближение ошибки дальности"}), r.range,
         "#808080", "4");
  // What the tables' six digits resolve: below these, a table shows the
  // error as whole units of its last digit, or not at all.
  if (!r.errors.empty()) {
    const step_errors& last = r.errors.back();
    // A constant in a plot command draws a horizontal line. It has the colour of the error it
    // belongs to, so where that curve dips below it, the error is smaller than one unit of the
    // last printed digit.
    plot += ", " + full(six_digit_unit(last.peak)) +
            " with lines dashtype 3 linewidth 2 linecolor rgb '#d55e00' title " +
            quoted(say({"six printed digits of the peak height (%1 m): %2 m",
                        "шесть цифр высоты вершины (%1 м): %2 м"},
                       {six_digits(last.peak), six_digits(six_digit_unit(last.peak))}));
    plot +=
        ", " + full(six_digit_unit(last.reference_range)) +
        " with lines dashtype 3 linewidth 2 linecolor rgb '#0072b2' title " +
        quoted(say(
            {"six printed digits of the range (%1 m): %2 m", "шесть цифр дальности (%1 м): %2 м"},
            {six_digits(last.reference_range), six_digits(six_digit_unit(last.reference_range))}));
  }
  return s + plot + "\n";
}

}  // namespace drag::study
