// drag-tables plot: pictures of drag-verlet and drag-compare tables drawn by
// gnuplot: the trajectories of one or several tables, or the deviation each
// table was made to show (a Verlet trajectory less its reference) against
// x. The picture's format follows its name; it is written as safely as a
// table, replacing an earlier picture only once it is complete.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "figures/flight.h"
#include "figures/table_text.h"
#include "physics/x87_precision.h"
#include "pictures.h"
#include "platform.h"
#include "table_words.h"
#include "words.h"

namespace drag::companion {
namespace {

using figures::table_kind;
using figures::table_text;
using figures::trajectory_kind;

// Used for PNG and SVG. The PDF terminal has its own size in inches with the same 10:7 proportion,
// and the help text spells the numbers out, so a change here has to be made there too.
constexpr int picture_width = 1000, picture_height = 700;
// A table of millions of rows draws the same curves from every n-th row.
constexpr std::uint64_t most_points = 5000;

std::string usage() {
  return say({"Usage: drag-tables plot [OPTION]... [TABLE]...\n"
              "\n"
              "Draws y against x, in metres, for each trajectory of each TABLE (default\n"
              "Zapis.txt), as drag-verlet or drag-compare writes it; the two layouts may be\n"
              "mixed. Needs gnuplot.\n"
              "\n"
              "  -o, --output FILE  the picture: FILE.png, FILE.svg or FILE.pdf, the format\n"
              "                     by the name (default, for one table: the table's name\n"
              "                     with .png, and -error before it with --error; several\n"
              "                     tables need it)\n"
              "      --svg          the default name with .svg\n"
              "      --marks        the peak and the landing of each trajectory marked with\n"
              "                     their values, as drag-tables figures reads them; a\n"
              "                     hollow circle is a landing past the table's last row\n"
              "      --label TEXT   the name of a table's curves in the legend, once for\n"
              "                     each table, in their order (default: the file's name)\n"
              "      --title TEXT   a title over the picture, such as the launch values\n"
              "      --equal        the same scale on both axes: the trajectory's true shape\n"
              "      --error[=WHICH]  instead of the trajectories, each table's deviation\n"
              "                     against the x of its reference: drag-compare's linear-drag\n"
              "                     Verlet less the exact solution at the same time,\n"
              "                     drag-verlet's quadratic-drag Verlet less the vacuum.\n"
              "                     WHICH is y (the height's, the default), x or xy (both)\n"
              "      --data FILE    no picture: the points it would draw, to FILE\n"
              "      --lang en|ru   the language of the texts and the picture\n"
              "  -h, --help         show this help and exit\n"
              "      --version      show the version and exit\n"
              "\n"
              "The picture is 1000x700 pixels.\n",
              "Использование: drag-tables plot [ПАРАМЕТР]... [ТАБЛИЦА]...\n"
              "\n"
              "Рисует y против x в метрах для каждой траектории каждой ТАБЛИЦЫ (по умолчанию\n"
              "Zapis.txt), записанной drag-verlet или drag-compare; таблицы обеих программ\n"
              "можно смешивать. Нужен gnuplot.\n"
              "\n"
              "  -o, --output ФАЙЛ  рисунок: ФАЙЛ.png, ФАЙЛ.svg или ФАЙЛ.pdf, формат по имени\n"
              "                     (по умолчанию для одной таблицы — её имя с .png, а с\n"
              "                     --error ещё и с -error; для нескольких таблиц имя нужно)\n"
              "      --svg          имя по умолчанию с .svg\n"
              "      --marks        вершина и точка падения каждой траектории с их цифрами,\n"
              "                     как их находит drag-tables figures; пустой кружок —\n"
              "                     падение за последней строкой таблицы\n"
              "      --label ТЕКСТ  название кривых таблицы в легенде, по разу на таблицу, в\n"
              "                     их порядке (по умолчанию имя файла)\n"
              "      --title ТЕКСТ  заголовок рисунка, например условия броска\n"
              "      --equal        один масштаб по обеим осям: истинная форма траектории\n"
              "      --error[=ЧТО]  вместо траекторий — отклонение каждой таблицы от\n"
              "                     эталона против его x: у drag-compare метод Верле при\n"
              "                     линейном сопротивлении минус точное решение в тот же\n"
              "                     момент, у drag-verlet метод Верле минус полёт в пустоте.\n"
              "                     ЧТО — y (высота, по умолчанию), x или xy (оба)\n"
              "      --data ФАЙЛ    без рисунка: точки, которые он нарисовал бы, в ФАЙЛ\n"
              "      --lang en|ru   язык текстов и рисунка\n"
              "  -h, --help         показать эту справку и выйти\n"
              "      --version      показать версию и выйти\n"
              "\n"
              "Рисунок — 1000x700 точек.\n"}) +
         "\n" + say(read_once_note());
}

// x_column counts from 0 in a table row, and y is always the column after it. script adds one or
// two to get gnuplot's columns, which count from 1.
struct curve {
  trajectory_kind kind;
  std::size_t x_column;
  const char* colour;
  int dashes;
};

// A verlet table has four columns and so two curves; a compare table has eight and four. The order
// here is also the order of drawing and of the legend, and read_marks follows it as well.
std::vector<curve> curves_of(table_kind kind) {
  // The colour follows the model, so that the same motion looks the same
  // in every table; the linear-drag curves are dashed, as at the
  // programs' drag each lies on its neighbour.
  if (kind == table_kind::verlet)
    return {{trajectory_kind::vacuum, 0, "#0072b2", 1},
            {trajectory_kind::quadratic_verlet, 2, "#d55e00", 1}};
  return {{trajectory_kind::vacuum, 0, "#0072b2", 1},
          {trajectory_kind::linear_exact, 2, "#009e73", 2},
          {trajectory_kind::quadratic_verlet, 4, "#d55e00", 1},
          {trajectory_kind::linear_verlet, 6, "#cc79a7", 4}};
}

phrase curve_name(trajectory_kind kind) {
  switch (kind) {
    case trajectory_kind::vacuum:
      return {"vacuum", "в пустоте"};
    case trajectory_kind::linear_exact:
      return {"linear drag, exact", "линейное сопротивление, точное решение"};
    case trajectory_kind::quadratic_verlet:
      return {"quadratic drag, Verlet", "квадратичное сопротивление, метод Верле"};
    case trajectory_kind::linear_verlet:
      return {"linear drag, Verlet", "линейное сопротивление, метод Верле"};
    default:
      return {"", ""};
  }
}

// The names follow the subtraction in read_table, Verlet less reference; reversing one without the
// other would turn the sign of the labels against the data.
phrase deviation_name(table_kind kind) {
  return kind == table_kind::compare
             ? phrase{"linear-drag Verlet − exact", "метод Верле − точное решение (линейное)"}
             : phrase{"quadratic-drag Verlet − vacuum", "метод Верле (квадратичное) − пустота"};
}

// The Russian phrases are in the genitive because they are inserted after "x эталона" in the axis
// label.
phrase reference_name(table_kind kind) {
  return kind == table_kind::compare ? phrase{"the exact linear-drag solution",
                                              "точного решения при линейном сопротивлении"}
                                     : phrase{"the vacuum parabola", "полёта в пустоте"};
}

// What is drawn of one table: its thinned rows, or its deviations (x of
// the reference, height deviation, horizontal deviation).
struct drawn_table {
  // read_table fills either rows and lines, which run in parallel, or deviations, never both.
  std::string name, label;
  // Stays open after read_table returns, because read_marks reads the same file once more.
  platform::table_source source;
  table_kind kind = table_kind::verlet;
  std::uint64_t every = 1;
  std::vector<std::array<double, 8>> rows;
  std::vector<std::string> lines;  // the rows' own text
  std::vector<std::array<double, 3>> deviations;
};

// Ten significant digits for coordinates in the script and the data file. Labels meant for people
// use five_digits instead.
std::string number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// A text as a gnuplot string: single-quoted, quotes doubled, so that no
// label can change the script; a line break would end a legend entry, so
// it is a blank.
std::string quoted(const std::string& text) {
  // For example, it's becomes 'it''s', which gnuplot reads back as one string.
  std::string q = "'";
  for (const char c : text) {
    if (c == '\'')
      q += "''";
    else if (c == '\n' || c == '\r')
      q += ' ';
    else
      q += c;
  }
  return q + "'";
}

std::string table_problem_text(const table_text& t, const std::string& name) {
  return table_problem_words(t.problem(), name, t.bad_row(), t.bad_count(), t.kind());
}

// Reads a table: counted first, then every n-th row kept, the first and the
// last always, or the deviations of those rows. Empty, or what is wrong.
std::string read_table(drawn_table& d, bool deviations) {
  d.source = platform::open_table(d.name);
  // A failed copy leaves problem at none and the file null, so it needs its own test before the
  // stream is used. Past both tests the stream is open.
  if (d.source.copy_failed)
    return copy_failed_words(d.name, d.source.temporary_folder, d.source.copy_error);
  if (d.source.problem != figures::table_problem::none)
    return table_problem_words(d.source.problem, d.name, 0, 0, table_kind::verlet);
  // The first pass keeps nothing. It settles the table's kind, checks all of it and counts the
  // rows, without which neither the step nor the last row could be known in the second pass.
  table_text counting(d.source.file.get());
  std::array<figures::printed, 8> row;
  while (counting.next(row)) {
  }
  if (counting.problem() != figures::table_problem::none)
    return table_problem_text(counting, d.name);
  d.kind = counting.kind();
  const std::uint64_t rows = counting.rows();
  // Integer division makes the limit approximate: 12000 rows give a step of 2 and about 6000
  // points, while 9999 rows give a step of 1 and are all kept. The result stays below twice
  // most_points, apart from the added last row.
  d.every = rows > most_points ? rows / most_points : 1;
  table_text t(d.source.file.get());
  std::array<double, 8> previous{};
  bool have_previous = false;
  // The farthest reach of the reference, for the vertical-throw test after the loop. With a height
  // of 100 m the reference has to get beyond 0.001 m sideways. A table that stays at zero is
  // refused too, since 0 <= 0 holds.
  double most_x = 0, most_y = 0;
  for (std::uint64_t r = 0; t.next(row); ++r) {
    // Starts at zero so that the upper four values of a four-column table are defined.
    std::array<double, 8> values{};
    for (std::size_t i = 0; i < t.columns(); ++i) values[i] = row[i].value;
    // drag-compare's exact columns are a step behind: row r + 1 holds the
    // exact point at the time of row r's Verlet point.
    // The last row is always drawn; for drag-compare's deviations the row
    // before it, whose Verlet point the last row's exact one pairs with.
    const bool last = deviations && d.kind == table_kind::compare ? r + 2 == rows : r + 1 == rows;
    // For a compare table of 12001 rows with step 2, the deviations come from rows 0, 2, 4 and so
    // on, plus row 11999, which pairs with the exact point in row 12000. Row 12000 has no partner
    // after it.
    const bool drawn = r % d.every == 0 || last;
    if (!deviations) {
      if (drawn) {
        d.rows.push_back(values);
        d.lines.push_back(t.line());
      }
      continue;
    }
    // The arguments come as x, y, dy, dx, but what is stored is x, dy, dx, the column order that
    // script and --data rely on. y serves only to find most_y.
    auto take = [&](double x, double y, double dy, double dx) {
      d.deviations.push_back({x, dy, dx});
      most_x = std::max(most_x, std::fabs(x));
      most_y = std::max(most_y, std::fabs(y));
    };
    if (d.kind == table_kind::verlet) {
      // Both points of a verlet row belong to the same time, so no shift between rows is needed.
      if (drawn) take(values[0], values[1], values[3] - values[1], values[2] - values[0]);
    } else {
      // Columns 6 and 7 of the row before are the Verlet point, columns 2 and 3 of this row the
      // exact one at the same time. Subtracting within one row would show a whole step of flight
      // as error.
      if (have_previous)
        take(values[2], values[3], previous[7] - values[3], previous[6] - values[2]);
      // Thinning chooses the Verlet row, and its deviation is taken one row later. previous is
      // replaced on every row, so the pair is always two neighbouring rows, whatever the step.
      have_previous = drawn && r + 1 < rows;
      previous = values;
    }
  }
  // The second pass is checked as well, because a file can change or fail between the two passes.
  if (t.problem() != figures::table_problem::none) return table_problem_text(t, d.name);
  // The first deviation belongs to the launch point, and a curve needs at least one more.
  if (deviations && d.deviations.size() < 2)
    return say({"%1 is too short for --error: it holds no point but the launch point at which "
                "the trajectory and its reference are both known",
                "%1 слишком коротка для --error: в ней нет точки, кроме точки броска, где "
                "известны и траектория, и эталон"},
               {table_name(d.name)});
  // The programs' cos(90°) is about 1.3e-6, so a vertical throw drifts
  // sideways by that share of its height.
  if (deviations && most_x <= 1e-5 * most_y)
    return say({"%1: its reference hardly leaves x = 0 (a vertical throw, or a zero step), so "
                "there is no horizontal distance to draw the deviation against",
                "%1: эталон почти не отходит от x = 0 (вертикальный бросок или нулевой шаг), и "
                "отклонение не против чего рисовать"},
               {table_name(d.name)});
  return "";
}

struct mark {
  // An index into the tables vector, used to find the label that goes before the mark's text.
  std::size_t table;
  trajectory_kind kind;
  // Points to a literal from curves_of, so it stays valid after the curve itself is gone.
  const char* colour;
  double x, y;
  enum { peak, landing, landing_past } what;
  std::string label;
};

// Short enough for a label: 280.60184 becomes 280.6.
std::string five_digits(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.5g", v);
  return text;
}

// The peaks and landings of every table's trajectories, as figures reads
// them. Empty, or what is wrong.
std::string read_marks(const std::vector<drawn_table>& tables, std::vector<mark>& marks) {
  // The figures come from a full reading of each file and not from the thinned rows, so thinning
  // does not move a peak or a landing.
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // The marks are the table's own trajectories' figures: no drag in them.
    const figures::table_figures f =
        figures::read_figures(tables[i].source.file.get(), table_constants, 0, false);
    if (f.problem != figures::figures_problem::none)
      return say({"--marks: the figures of %1 cannot be read off it (see drag-tables figures)",
                  "--marks: цифры полёта по %1 не найти (см. drag-tables figures)"},
                 {table_name(tables[i].name)});
    // Going through the curves first puts the marks in the order of the legend and gives each its
    // curve's colour.
    for (const curve& c : curves_of(f.kind)) {
      for (const figures::trajectory_figures& t : f.trajectories) {
        if (t.kind != c.kind) continue;
        // Peak and landing are independent: a trajectory may get both marks, one or none,
        // depending on which figures are known. A landing is placed at y = 0, the ground.
        if (t.peak_height.known())
          marks.push_back({i, c.kind, c.colour, t.peak_x.value, t.peak_height.value, mark::peak,
                           say({"peak %1 m at x %2 m", "вершина %1 м при x %2 м"},
                               {five_digits(t.peak_height.value), five_digits(t.peak_x.value)})});
        if (t.range.known())
          marks.push_back(
              {i, c.kind, c.colour, t.range.value, 0,
               t.landing_past_table ? mark::landing_past : mark::landing,
               t.landing_past_table
                   ? say({"lands at %1 m, past the table", "падение в %1 м, за таблицей"},
                         {five_digits(t.range.value)})
                   : say({"lands at %1 m", "падение в %1 м"}, {five_digits(t.range.value)})});
      }
    }
  }
  return "";
}

// Anything but svg and pdf gives PNG, which is enough because plot_command admits only these three
// formats. noenhanced keeps names literal: in run_2.txt the underscore would otherwise make the 2
// a subscript.
std::string terminal_for(const std::string& format) {
  const std::string size = std::to_string(picture_width) + "," + std::to_string(picture_height);
  if (format == "svg")
    return "set terminal svg size " + size + " noenhanced font 'sans,11' background rgb 'white'\n";
  if (format == "pdf") return "set terminal pdfcairo size 10in,7in noenhanced font 'sans,11'\n";
  return "set terminal pngcairo size " + size + " noenhanced font 'sans,11'\n";
}

struct picture_options {
  // An empty error means trajectories; otherwise it is y, x or xy.
  std::string format, title, error;
  // named puts the table's label before each legend entry, and is set with several tables or when
  // labels were given.
  bool equal = false, named = false;
};

std::string legend(const drawn_table& t, const picture_options& o, const std::string& what) {
  // With named set an entry reads like "a.txt: vacuum", otherwise just "vacuum".
  return quoted(o.named ? t.label + ": " + what : what);
}

std::string script(const std::vector<drawn_table>& tables, const std::vector<mark>& marks,
                   const picture_options& o) {
  // The texts contain Cyrillic letters and signs such as Δ and −, so gnuplot has to be told the
  // encoding.
  std::string s = "set encoding utf8\n" + terminal_for(o.format);
  // The picture goes to standard output, and from there to its file.
  s += "set output\nset grid\nset key outside below center height 1\n";
  if (!o.title.empty()) s += "set title " + quoted(o.title) + "\n";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    // The points travel inside the script as named data blocks, $table0, $table1 and so on.
    // gnuplot then needs no data file, and several curves can use one block.
    s += "$table" + std::to_string(i) + " << EOD\n";
    if (o.error.empty()) {
      // Only the columns the table has are written; the rest of the eight are zeros and belong to
      // no curve.
      const std::size_t columns = tables[i].kind == table_kind::verlet ? 4 : 8;
      for (const auto& row : tables[i].rows) {
        for (std::size_t c = 0; c < columns; ++c) s += (c ? " " : "") + number(row[c]);
        s += '\n';
      }
    } else {
      for (const auto& p : tables[i].deviations)
        s += number(p[0]) + ' ' + number(p[1]) + ' ' + number(p[2]) + '\n';
    }
    s += "EOD\n";
  }
  if (o.error.empty()) {
    // Colour already stands for the model, so with several tables the point symbol tells them
    // apart. The symbols repeat after eight tables.
    static const int point_types[] = {6, 4, 8, 12, 2, 1, 10, 14};
    std::string plot;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      std::string style = "lines";
      if (tables.size() > 1) {
        // About eight symbols are spread along each curve: 5000 rows give an interval of 625. With
        // eight rows or fewer every row has one.
        const std::size_t kept = tables[i].rows.size();
        style = "linespoints pointtype " + std::to_string(point_types[i % 8]) +
                " pointsize 1.5 pointinterval " + std::to_string(kept > 8 ? kept / 8 : 1);
      }
      for (const curve& c : curves_of(tables[i].kind)) {
        if (!plot.empty()) plot += ", ";
        // An x_column of 2 becomes "using 3:4".
        plot += "$table" + std::to_string(i) + " using " + std::to_string(c.x_column + 1) + ":" +
                std::to_string(c.x_column + 2) + " with " + style + " linewidth 2 linecolor rgb '" +
                c.colour + "' dashtype " + std::to_string(c.dashes) + " title " +
                legend(tables[i], o, say(curve_name(c.kind)));
      }
    }
    s += "set xlabel " + quoted(say({"x, m", "x, м"})) + "\n";
    s += "set ylabel " + quoted(say({"y, m", "y, м"})) + "\n";
    // A ratio of -1 gives both axes the same length per unit.
    if (o.equal) s += "set size ratio -1\n";
    if (!marks.empty()) {
      // Each value at its mark's x, a line of its own: the peaks' in rows
      // above the highest peak, the landings' in rows below the ground.
      double top = 0;
      // tag numbers all the labels in one sequence, since a repeated number would replace the
      // earlier label. peaks and landings count the text rows used above and below.
      int peaks = 0, landings = 0, tag = 0;
      for (const mark& m : marks)
        if (m.what == mark::peak) top = std::max(top, m.y);
      // Each mark becomes two gnuplot labels: one without text that draws the symbol at the exact
      // point, and one with the text moved to a row of its own, so that marks close together do
      // not overprint.
      for (const mark& m : marks) {
        // Types 7 and 6 are the filled and the hollow circle, for a landing within the table and
        // one past it.
        const int point = m.what == mark::peak ? 9 : m.what == mark::landing ? 7 : 6;
        const std::string label = o.named ? tables[m.table].label + ": " + m.label : m.label;
        s += "set label " + std::to_string(++tag) + " '' at " + number(m.x) + "," + number(m.y) +
             " front point pointtype " + std::to_string(point) + " pointsize 1.8 linecolor rgb '" +
             m.colour + "'\n";
        // The counters rise before use, so the first text is already one line away: the first peak
        // gets "char 0,1" and the third landing "char 0,-3".
        const std::string row = m.what == mark::peak
                                    ? number(top) + " offset char 0," + std::to_string(++peaks)
                                    : "0 offset char 0,-" + std::to_string(++landings);
        // Landing texts end at their mark and run to the left, since a landing usually lies near
        // the right edge of the picture.
        s += "set label " + std::to_string(++tag) + " " + quoted(label) + " at " + number(m.x) +
             "," + row + (m.what == mark::peak ? " center" : " right") + " front textcolor rgb '" +
             m.colour + "'\n";
      }
      // The last two offsets widen the plot above and below by 5% of its height for each text row
      // and 5% more: two peaks give 0.15 and four landings 0.25. Without them the texts would fall
      // outside the axes.
      s += "set offsets 0, 0, graph " + number((peaks * 5 + 5) / 100.0) + ", graph " +
           number((landings * 5 + 5) / 100.0) + "\n";
    }
    // Trajectories end here; everything below draws deviations.
    return s + "plot " + plot + "\n";
  }
  // With one curve per table, colour now tells tables apart instead of models, again repeating
  // after eight.
  static const char* table_colours[] = {"#d55e00", "#0072b2", "#009e73", "#cc79a7",
                                        "#e69f00", "#56b4e9", "#000000", "#f0e442"};
  bool verlet = false, compare = false;
  // The conditional expression picks which of the two flags is set, so afterwards each says
  // whether its kind occurs at all.
  for (const drawn_table& t : tables) (t.kind == table_kind::verlet ? verlet : compare) = true;
  std::string references;
  // With both kinds of table the axis names both references, joined by "or", because each curve
  // has its own.
  if (compare) references = say(reference_name(table_kind::compare));
  if (verlet)
    references += (references.empty() ? "" : say({" or ", " или "})) +
                  say(reference_name(table_kind::verlet));
  const std::string x_label =
      quoted(say({"x of the reference (%1), m", "x эталона (%1), м"}, {references}));
  // column is gnuplot's number in a deviation block: 1 is the reference's x, 2 the height
  // deviation and 3 the horizontal one.
  auto panel = [&](int column, const phrase& name) {
    std::string plot;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (!plot.empty()) plot += ", ";
      plot += "$table" + std::to_string(i) + " using 1:" + std::to_string(column) +
              " with lines linewidth 2 linecolor rgb '" + table_colours[i % 8] + "' title " +
              legend(tables[i], o, say(deviation_name(tables[i].kind)));
    }
    return "set ylabel " + quoted(say(name)) + "\nplot " + plot + "\n";
  };
  const phrase height = {"Δy = y(Verlet) − y(reference), m", "Δy = y(Верле) − y(эталон), м"};
  const phrase across = {"Δx = x(Verlet) − x(reference), m", "Δx = x(Верле) − x(эталон), м"};
  // The line at zero shows on which side of the reference the Verlet point lies.
  s += "set xlabel " + x_label + "\nset xzeroaxis linetype -1\n";
  if (o.error == "y") return s + panel(2, height);
  if (o.error == "x") return s + panel(3, across);
  // The title set earlier would appear over both panels, so it is given to the whole multiplot and
  // unset for the parts.
  s += "set multiplot layout 2,1" + (o.title.empty() ? "" : " title " + quoted(o.title)) + "\n";
  s += "unset title\nunset xlabel\n" + panel(2, height);
  // The order matters: the legend is dropped only after the upper panel has shown it, and the x
  // label returns only for the lower one, since both panels share the axis and the colours.
  s += "unset key\nset xlabel " + x_label + "\n" + panel(3, across);
  return s + "unset multiplot\n";
}

std::string lower(std::string text) {
  // Changes ASCII letters only, so the bytes of a Cyrillic name in UTF-8 pass through intact.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Runs in stages: options and their conflicts, the destination, the tables, and only then the
// single write. Any failure before that write returns 1 with the destination untouched.
int plot_command(const arguments& args) {
  // --error alone is --error=y; its value comes only after "=".
  arguments given = args;
  for (std::string& a : given) {
    // After "--" the arguments are file names, so one called --error must stay as it is.
    if (a == "--") break;
    if (a == "--error") a = "--error=y";
  }
  command_line line;
  const std::string wrong =
      read_command_line(given, {"--output", "--data", "--label", "--title", "--error"},
                        {"--svg", "--marks", "--equal"}, line, {"--label"});
  // A mistake in the options takes precedence over --help and --version.
  if (wrong.empty() && line.help) {
    print(usage());
    return 0;
  }
  if (wrong.empty() && line.version) {
    print(version_text());
    return 0;
  }
  auto fail = [](const std::string& why) {
    complain(why);
    return 1;
  };
  if (!wrong.empty()) return fail(wrong);
  std::vector<std::string> names = line.operands;
  if (names.empty()) names.push_back("Zapis.txt");
  // Standard input can be consumed only once, so a second "-" would have nothing left to read.
  if (const std::string twice = standard_input_twice(names); !twice.empty()) return fail(twice);
  const std::vector<std::string> labels = line.values("--label");
  picture_options o;
  o.title = line.value("--title");
  o.error = line.has("--error") ? line.value("--error") : "";
  o.equal = line.has("--equal");
  const bool marked = line.has("--marks");
  // has tells an absent --error from one with an empty value, which would otherwise pass for a
  // request for trajectories.
  if (line.has("--error") && o.error != "y" && o.error != "x" && o.error != "xy")
    return fail(say(
        {"--error=%1: say y, x or xy (see --help)", "--error=%1: укажите y, x или xy (см. --help)"},
        {o.error}));
  if (!labels.empty() && labels.size() != names.size())
    return fail(say({"%1 table(s) but %2 label(s): give --label once for each table, in the "
                     "tables' order",
                     "таблиц: %1, а названий: %2; дайте --label по разу на таблицу, в их порядке"},
                    {std::to_string(names.size()), std::to_string(labels.size())}));
  if (!o.error.empty() && o.equal)
    return fail(
        say({"--equal is for trajectories: a deviation is far smaller than the flight, "
             "and on the flight's scale it would be a flat line",
             "--equal — для траекторий: отклонение много меньше полёта и в его масштабе "
             "было бы прямой линией"}));
  if (!o.error.empty() && marked)
    return fail(say({"--marks is for trajectories: a deviation has no peak or landing to mark",
                     "--marks — для траекторий: у отклонения нет вершины и точки падения"}));
  std::string output = line.value("--output");
  const std::string data = line.value("--data");
  if (!data.empty() && !output.empty())
    return fail(say({"--data writes the points instead of a picture: give -o or --data, not both",
                     "--data записывает точки вместо рисунка: укажите -o или --data, не оба"}));
  // Only the default: once a picture is named, its extension decides. With --data the format is
  // not used.
  o.format = line.has("--svg") ? "svg" : "png";
  if (output.empty() && data.empty()) {
    if (names.size() != 1)
      return fail(say({"several tables make one picture: name it with -o",
                       "несколько таблиц — один рисунок: дайте ему имя через -o"}));
    if (names[0] == "-")
      return fail(
          say({"a table on standard input has no name to give its picture: name it with -o",
               "у таблицы со стандартного ввода нет имени для рисунка: дайте его через -o"}));
    // Zapis.txt gives Zapis.png, or Zapis-error.png with --error. The ending is matched in any
    // case, and a file called just ".txt" keeps its name so that the stem is not empty.
    std::string stem = names[0];
    if (stem.size() > 4 && lower(stem.substr(stem.size() - 4)) == ".txt")
      stem.resize(stem.size() - 4);
    output = stem + (o.error.empty() ? "" : "-error") + "." + o.format;
  }
  if (!output.empty()) {
    // The last dot is searched in the whole path, so "a.b/c" gives the extension "b/c" and is
    // refused like any unknown format.
    const std::size_t dot = output.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : lower(output.substr(dot + 1));
    if (extension != "png" && extension != "svg" && extension != "pdf")
      return fail(
          say({"%1: name the picture FILE.png, FILE.svg or FILE.pdf: the name says its "
               "format",
               "%1: назовите рисунок ФАЙЛ.png, ФАЙЛ.svg или ФАЙЛ.pdf: формат — по "
               "имени"},
              {line.has("--output") && output == line.value("--output") ? line.typed("--output")
                                                                        : "-o " + output}));
    // A default name already agrees with --svg, so this concerns only names given with -o.
    if (line.has("--svg") && extension != "svg")
      return fail(
          say({"--svg, but %1 is named as another format: name it .svg, or leave out --svg",
               "--svg, но %1 назван как другой формат: назовите его .svg или уберите --svg"},
              {output}));
    o.format = extension;
  }
  const std::string destination = output.empty() ? data : output;
  // Checked before any table is read, so that a wrong folder is reported at once and not after a
  // long reading.
  if (const std::string problem = unwritable(destination); !problem.empty()) return fail(problem);
  o.named = names.size() > 1 || !labels.empty();

  use_extended_precision();
  // Sized once and filled in place; each element holds its file open until the command returns.
  std::vector<drawn_table> tables(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    tables[i].name = names[i];
    tables[i].label = labels.empty() ? table_name(names[i]) : labels[i];
    // The first table that cannot be used ends the command, even if the others are good.
    const std::string problem = read_table(tables[i], !o.error.empty());
    if (!problem.empty()) return fail(problem);
  }
  std::vector<mark> marks;
  if (marked)
    if (const std::string problem = read_marks(tables, marks); !problem.empty())
      return fail(problem);

  // This branch ends before draw is reached, so --data works without gnuplot.
  if (!data.empty()) {
    std::string points;
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const drawn_table& t = tables[i];
      // Two blank lines separate data sets for gnuplot, so each table can be chosen there with
      // "index"; the marks follow as one more set.
      if (i > 0) points += "\n\n";
      const bool verlet = t.kind == table_kind::verlet;
      if (o.error.empty()) {
        points += "# " + t.label + ": " +
                  say({"the drag-%1 table, every %2-th row", "таблица drag-%1, каждая %2-я строка"},
                      {verlet ? "verlet" : "compare", std::to_string(t.every)}) +
                  "\n";
        // The rows are written as the table has them, so no digits are lost to number.
        for (const std::string& text : t.lines) points += text + '\n';
      } else {
        points += "# " + t.label + ": " + say(deviation_name(t.kind)) + "; " +
                  say({"x of the reference, height deviation, horizontal deviation (m)",
                       "x эталона, отклонение по высоте, отклонение по горизонтали (м)"}) +
                  "\n";
        for (const auto& p : t.deviations)
          points += number(p[0]) + ' ' + number(p[1]) + ' ' + number(p[2]) + '\n';
      }
    }
    if (!marks.empty()) {
      points += "\n\n# " +
                say({"marks: x, y (m), what is marked, its label",
                     "отметки: x, y (м), что отмечено, подпись"}) +
                "\n";
      for (const mark& m : marks)
        points += number(m.x) + ' ' + number(m.y) + ' ' +
                  (m.what == mark::peak      ? "peak"
                   : m.what == mark::landing ? "landing"
                                             : "landing-past-table") +
                  ' ' + say(curve_name(m.kind)) + ": " + m.label + '\n';
    }
    if (const std::string problem = write_safely(data, points); !problem.empty())
      return fail(problem);
    print(data + "\n");
    return 0;
  }

  // The complete script is built before gnuplot starts, and draw both runs it and writes the
  // picture.
  if (const std::string problem = draw(script(tables, marks, o), output); !problem.empty())
    return fail(problem);
  print(output + "\n");
  return 0;
}

}  // namespace drag::companion
