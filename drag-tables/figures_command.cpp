// drag-tables figures: the figures of each flight in drag-verlet and
// drag-compare tables, for people (a block for each table) or for scripts
// (--tsv, a line for each figure).
#include <cmath>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "figures/flight.h"
#include "numbers_text.h"
#include "physics/x87_precision.h"
#include "platform.h"
#include "table_words.h"
#include "words.h"

namespace drag::companion {
namespace {

using figures::measured;
using figures::trajectory_figures;
using figures::trajectory_kind;

// The English and the Russian text are one pair for say(), each wrapped by hand with its option
// column aligned. An option added to figures_command() has to be described in both.
std::string usage() {
  return say({"Usage: drag-tables figures [--drag N] [--mass M] [--step S] [--tsv] [TABLE]...\n"
              "\n"
              "For each trajectory of each TABLE (default Zapis.txt), as drag-verlet or\n"
              "drag-compare writes it: the peak height, its x and its time; the range, the\n"
              "flight time, the landing speed and the landing angle. Each figure comes with\n"
              "its uncertainty: how far the trajectory the table holds may be from it, from\n"
              "the six printed digits and from the fit it is read off. Where the rows lie\n"
              "too far apart for the way the curve bends (a drag that takes much of the\n"
              "speed in a step), the fits disagree and the figure is refused: \"rows too\n"
              "coarse\" stands in its place (too-coarse in --tsv).\n"
              "\n"
              "The step and the launch are read off the vacuum column, an exact parabola, by\n"
              "a fit over the whole of it. Beside the table's trajectories stand the true\n"
              "motions of its drag laws (the closed form for linear drag, a converged\n"
              "integration for quadratic drag) for the same launch, body and air. For each\n"
              "drag trajectory, two figures apart: what the air takes (the true motion\n"
              "against the vacuum) and what the step adds (the table's trajectory against\n"
              "the true motion).\n"
              "\n"
              "      --drag N       the drag coefficient the table was made with (default\n"
              "                     0.00001, the programs'); see drag-tables verlet --help\n"
              "      --mass M       the body's mass the table was made with (default 1 kg).\n"
              "                     A table whose drag columns show another n/m is refused,\n"
              "                     with the n/m they show\n"
              "      --step S       the table's step in seconds, checked against the one the\n"
              "                     table gives: refused when it lies outside its uncertainty\n"
              "      --tsv          tab-separated values for scripts: table, program,\n"
              "                     trajectory, figure, value, uncertainty\n"
              "      --lang en|ru   the language of the texts\n"
              "  -h, --help         show this help and exit\n"
              "      --version      show the version and exit\n"
              "\n"
              "Angles are in degrees, the landing angle below the horizontal. The launch\n"
              "angle is given as it was typed: the programs turn degrees into radians with\n"
              "pi = 3.14159.\n",
              "Использование: drag-tables figures [--drag N] [--mass M] [--step S] [--tsv]\n"
              "                                    [ТАБЛИЦА]...\n"
              "\n"
              "Для каждой траектории каждой ТАБЛИЦЫ (по умолчанию Zapis.txt), записанной\n"
              "drag-verlet или drag-compare: высота вершины, её x и время; дальность, время\n"
              "полёта, скорость и угол падения. У каждой цифры своя погрешность: насколько\n"
              "траектория в таблице может от неё отличаться из-за шести напечатанных цифр и\n"
              "из-за приближения, по которому цифра найдена. Где строки стоят слишком\n"
              "далеко друг от друга для того, как изгибается кривая (сопротивление\n"
              "отнимает за шаг большую долю скорости), приближения расходятся, и цифра не\n"
              "даётся: на её месте «шаг крупен» (too-coarse в --tsv).\n"
              "\n"
              "Шаг и бросок находятся по столбцу полёта в пустоте — точной параболе — по всему\n"
              "столбцу сразу. Рядом с траекториями таблицы — истинное движение при тех же\n"
              "броске, теле и воздухе (точное решение при линейном сопротивлении, сошедшееся\n"
              "численное решение при квадратичном). Для каждой траектории с сопротивлением две\n"
              "отдельные цифры: сколько отнимает воздух (истинное движение против полёта в\n"
              "пустоте) и сколько добавляет шаг (траектория таблицы против истинной).\n"
              "\n"
              "      --drag N       коэффициент сопротивления, с которым записана таблица\n"
              "                     (по умолчанию 0.00001, как в программах);\n"
              "                     см. drag-tables verlet --help\n"
              "      --mass M       масса тела, с которой записана таблица (по умолчанию\n"
              "                     1 кг).\n"
              "                     Таблица, столбцы с сопротивлением которой показывают\n"
              "                     другое n/m, отклоняется с указанием этого n/m\n"
              "      --step S       шаг таблицы в секундах для проверки: отклоняется, если он\n"
              "                     не совпадает с шагом таблицы в пределах погрешности\n"
              "      --tsv          значения через табуляцию для программ: таблица, программа,\n"
              "                     траектория, цифра, значение, погрешность\n"
              "      --lang en|ru   язык текстов\n"
              "  -h, --help         показать эту справку и выйти\n"
              "      --version      показать версию и выйти\n"
              "\n"
              "Углы в градусах, угол падения — ниже горизонта. Угол броска дан так, как его\n"
              "ввели: программы переводят градусы в радианы с числом пи, равным 3.14159.\n"}) +
         "\n" + say(read_once_note());
}

// The switch has no default, so that a compiler can warn when a new trajectory_kind has no name
// here. The return after it serves a value outside the enumerators.
phrase trajectory_name(trajectory_kind kind) {
  switch (kind) {
    case trajectory_kind::vacuum:
      return {"vacuum", "пустота"};
    case trajectory_kind::linear_exact:
      return {"linear drag, exact (table)", "линейное, точное (таблица)"};
    case trajectory_kind::quadratic_verlet:
      return {"quadratic drag, Verlet", "квадратичное, Верле"};
    case trajectory_kind::linear_verlet:
      return {"linear drag, Verlet", "линейное, Верле"};
    case trajectory_kind::quadratic_true:
      return {"quadratic drag, true", "квадратичное, истинное"};
    case trajectory_kind::linear_true:
      return {"linear drag, true", "линейное, истинное"};
  }
  return {"", ""};
}

// The names for the trajectory column of --tsv. They do not go through say(), so they are the same
// in either language, and a script that looks for them breaks if one is changed.
const char* trajectory_word(trajectory_kind kind) {
  switch (kind) {
    case trajectory_kind::vacuum:
      return "vacuum";
    case trajectory_kind::linear_exact:
      return "linear-exact";
    case trajectory_kind::quadratic_verlet:
      return "quadratic-verlet";
    case trajectory_kind::linear_verlet:
      return "linear-verlet";
    case trajectory_kind::quadratic_true:
      return "quadratic-true";
    case trajectory_kind::linear_true:
      return "linear-true";
  }
  return "";
}

// One row of the report: its words for people, its name for scripts, and
// where its figure is in a trajectory's.
struct figure_row {
  // Both languages, kept as a pair and put through say() only when the report is built, so the
  // table below can be a constant.
  phrase name;
  const char* word;
  // A pointer to member: the same row reads its figure out of whichever trajectory is at hand, as
  // t.*row.figure, so the report and the --tsv lines share one list.
  measured trajectory_figures::*figure;
  // True for the figures that set a drag flight against the vacuum or against the true motion; the
  // vacuum's own trajectory has none of them.
  bool drag_only;
};

// The order here is the order of the rows in the report and of the lines in --tsv. A new figure
// needs only a row here, unless it has no meaning for the true motions: then cell() and
// tsv_lines() must both pass over it, as they do for range_added and peak_added.
const figure_row figure_rows[] = {
    {{"peak height, m", "высота вершины, м"},
     "peak_height",
     &trajectory_figures::peak_height,
     false},
    {{"peak x, m", "x вершины, м"}, "peak_x", &trajectory_figures::peak_x, false},
    {{"peak time, s", "время вершины, с"}, "peak_time", &trajectory_figures::peak_time, false},
    {{"range, m", "дальность, м"}, "range", &trajectory_figures::range, false},
    {{"flight time, s", "время полёта, с"}, "flight_time", &trajectory_figures::flight_time, false},
    {{"landing speed, m/s", "скорость падения, м/с"},
     "landing_speed",
     &trajectory_figures::landing_speed,
     false},
    {{"landing angle, °", "угол падения, °"},
     "landing_angle",
     &trajectory_figures::landing_angle,
     false},
    {{"range the air takes, m", "дальность, отнятая воздухом, м"},
     "range_lost",
     &trajectory_figures::range_lost,
     true},
    {{"range the air takes, %", "дальность, отнятая воздухом, %"},
     "range_lost_percent",
     &trajectory_figures::range_lost_percent,
     true},
    {{"peak the air takes, m", "высота, отнятая воздухом, м"},
     "peak_lost",
     &trajectory_figures::peak_lost,
     true},
    {{"peak the air takes, %", "высота, отнятая воздухом, %"},
     "peak_lost_percent",
     &trajectory_figures::peak_lost_percent,
     true},
    {{"range the step adds, m", "дальность, добавленная шагом, м"},
     "range_added",
     &trajectory_figures::range_added,
     true},
    {{"peak the step adds, m", "высота, добавленная шагом, м"},
     "peak_added",
     &trajectory_figures::peak_added,
     true},
};

// A figure the table's rows are too far apart to give (see flight.h).
const phrase too_coarse_words = {"rows too coarse", "шаг крупен"};

// These two kinds are computed from the launch and the air rather than read off the table's
// columns, so no step has had a part in them.
bool is_true_motion(trajectory_kind kind) {
  return kind == trajectory_kind::quadratic_true || kind == trajectory_kind::linear_true;
}

// The tests go from the figure that cannot exist for this trajectory (\"-\"), through the known
// value, to the reasons why a value is lacking. The order matters: a figure without meaning is
// also unknown, and would otherwise be said to be \"not reached\".
std::string cell(const trajectory_figures& t, const figure_row& row) {
  if (row.drag_only && t.kind == trajectory_kind::vacuum) return "-";
  // The true motion has no step.
  if (is_true_motion(t.kind) && (row.figure == &trajectory_figures::range_added ||
                                 row.figure == &trajectory_figures::peak_added))
    return "-";
  const measured& m = t.*row.figure;
  if (m.known()) return with_uncertainty(m.value, m.uncertainty);
  if (m.too_coarse) return say(too_coarse_words);
  // The English is the same for both groups, but the Russian is not: the peak's own figures say
  // that there is none, the others that it was not reached.
  if (row.figure == &trajectory_figures::peak_height || row.figure == &trajectory_figures::peak_x ||
      row.figure == &trajectory_figures::peak_time)
    return say({"not reached", "нет"});
  return say({"not reached", "не достигнута"});
}

// Widths are in screen columns, not bytes: in UTF-8 the seven letters of \"пустота\" take 14
// bytes. The comparison comes before the subtraction because std::size_t has no negative values: a
// text wider than the column would ask for a huge number of blanks instead of none.
std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width > screen_width(text) ? width - screen_width(text) : 0, ' ');
}

// One number n serves both drag laws, with a different unit in each, which is why the text names
// two.
std::string air_text(const drag_constants& air) {
  return say({"drag n = %1 kg/m (kg/s for linear drag), mass m = %2 kg",
              "сопротивление n = %1 кг/м (кг/с при линейном), масса m = %2 кг"},
             {six_digits(air.n), six_digits(air.m)});
}

// Builds the whole block as text, for people. It expects a table that problem_text() had nothing
// against, so that the step, the speed and the angle printed in its heading are known.
std::string report(const std::string& name, const figures::table_figures& f,
                   const drag_constants& air) {
  const bool verlet = f.kind == figures::table_kind::verlet;
  std::string out = say({"%1: a drag-%2 table of %3 rows\n", "%1: таблица drag-%2, строк: %3\n"},
                        {table_name(name), verlet ? "verlet" : "compare", std::to_string(f.rows)});
  out += say({"  step %1 s, launch %2 m/s at %3° (as typed), read off the vacuum column\n",
              "  шаг %1 с, бросок %2 м/с под углом %3° (как введён), по столбцу пустоты\n"},
             {with_uncertainty(f.step.value, f.step.uncertainty),
              with_uncertainty(f.speed.value, f.speed.uncertainty),
              with_uncertainty(f.angle.value, f.angle.uncertainty)});
  out += "  " + air_text(air) + "\n\n";
  // All cells are made before any is written, because a column's width depends on its widest cell.
  // The first line holds the trajectories' names after an empty corner, and each line after it has
  // one name and one cell for each trajectory, so all lines have the same length.
  std::vector<std::vector<std::string>> grid;
  std::vector<std::string> head{""};
  for (const trajectory_figures& t : f.trajectories) head.push_back(say(trajectory_name(t.kind)));
  grid.push_back(head);
  for (const figure_row& row : figure_rows) {
    std::vector<std::string> line{say(row.name)};
    for (const trajectory_figures& t : f.trajectories) line.push_back(cell(t, row));
    grid.push_back(line);
  }
  std::vector<std::size_t> widths(head.size(), 0);
  for (const auto& line : grid)
    for (std::size_t c = 0; c < line.size(); ++c)
      widths[c] = std::max(widths[c], screen_width(line[c]));
  // Set when some cell holds the words for too coarse rows; the explanation below the grid is then
  // added once, however many cells have them.
  bool coarse = false;
  for (const auto& line : grid) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      // The last column gets no padding, so lines do not end in blanks. The others are filled to
      // their widest cell and 3 more: where that cell takes 13 columns, the next one starts 16
      // further on.
      text += c + 1 < line.size() ? padded(line[c], widths[c] + 3) : line[c];
      // The test compares the finished text, so cell() has to go on using the very same
      // too_coarse_words, or the explanation would no longer appear.
      coarse = coarse || line[c] == say(too_coarse_words);
    }
    out += text + "\n";
  }
  if (coarse)
    out += "\n" + say({"rows too coarse: near that point the rows lie too far apart for the way "
                       "the curve bends there, and the fits of them disagree on the figure; a "
                       "smaller step gives it\n",
                       "шаг крупен: около этой точки строки таблицы стоят слишком далеко друг от "
                       "друга для того, как там изгибается кривая, и приближения по ним не "
                       "сходятся в цифре; с меньшим шагом она найдётся\n"});
  return out;
}

// The name is written as it was given, without table_name(), and every line repeats it with the
// program, so that the lines of several tables can be told apart under one header. A drag-verlet
// table with the three trajectories flight.h lists gives 3 + 7 + 13 + 11 = 34 lines: the table's
// own, the vacuum's, the Verlet column's and the true motion's.
std::string tsv_lines(const std::string& name, const figures::table_figures& f) {
  std::string out;
  const char* program = f.kind == figures::table_kind::verlet ? "drag-verlet" : "drag-compare";
  auto line = [&](const char* trajectory, const char* figure, const measured& m) {
    // The words for a lacking figure are set first, and a known one overwrites them. The
    // uncertainty column is \"-\" for a lacking figure, and also where rounded_pair() leaves it
    // empty, so each line keeps its six columns.
    std::string value = m.too_coarse ? "too-coarse" : "-", u = "-";
    if (m.known()) rounded_pair(m.value, m.uncertainty, value, u);
    out += name + '\t' + program + '\t' + trajectory + '\t' + figure + '\t' + value + '\t' +
           (u.empty() ? "-" : u) + '\n';
  };
  // These three belong to the table as a whole, so the word \"table\" stands where the other lines
  // name a trajectory.
  line("table", "step", f.step);
  line("table", "launch_speed", f.speed);
  line("table", "launch_angle", f.angle);
  for (const trajectory_figures& t : f.trajectories)
    for (const figure_row& row : figure_rows) {
      // A figure without meaning for the trajectory gets no line at all, where the report shows
      // \"-\". A \"-\" as the value in --tsv therefore means that the figure is not known.
      if (row.drag_only && t.kind == trajectory_kind::vacuum) continue;
      if (is_true_motion(t.kind) && (row.figure == &trajectory_figures::range_added ||
                                     row.figure == &trajectory_figures::peak_added))
        continue;
      line(trajectory_word(t.kind), row.word, t.*row.figure);
    }
  return out;
}

// A table whose drag columns are not those of the drag and mass given:
// what they show, and how to say it.
std::string drag_text(const std::string& file, const figures::drag_reading& d,
                      const drag_constants& air) {
  const std::string name = table_name(file);
  // No single n/m meets all samples of the drag columns, so there is no value to advise, and the
  // table itself is called into question instead of the options.
  if (!d.shown)
    return say({"the drag columns of %1 are those of no one drag and mass: the table is not one "
                "drag-verlet or drag-compare wrote, or it has been changed",
                "столбцы с сопротивлением в %1 не соответствуют ни одному сопротивлению и массе: "
                "таблица записана не drag-verlet и не drag-compare или изменена"},
               {name});
  // The rounded value is kept apart from the text that with_uncertainty() makes, because the
  // advice at the end needs the bare number, to be typed after --drag.
  std::string shown_value, shown_u;
  rounded_pair(d.n_m.value, d.n_m.uncertainty, shown_value, shown_u);
  const double programs = table_constants.n / table_constants.m;
  // Equal within the uncertainty, not exactly, as the shown ratio is read off rounded numbers. If
  // the programs' ratio is 1e-5 and the columns show 1.002e-5 ± 3e-8, the difference of 2e-8 is
  // within it, and the table counts as made with the programs' own drag.
  const bool programs_own = std::fabs(d.n_m.value - programs) <= d.n_m.uncertainty;
  std::string text = say(
      {"%1 was made with another drag: its drag columns show n/m = %2 (per metre; per second for "
       "linear drag), not the %3 of n = %4 and m = %5 kg",
       "%1 записана с другим сопротивлением: столбцы с сопротивлением дают n/m = %2 (на метр; на "
       "секунду при линейном), а не %3 при n = %4 и m = %5 кг"},
      {name, with_uncertainty(d.n_m.value, d.n_m.uncertainty), six_digits(air.n / air.m),
       six_digits(air.n), six_digits(air.m)});
  // The shown ratio differs from the given one but is the programs' own, so the defaults already
  // fit the table and the advice is to drop the options.
  if (programs_own)
    return text + say({". That is the programs' own drag: leave out --drag and --mass",
                       ". Это сопротивление самих программ: уберите --drag и --mass"});
  // Both drag laws take n and m only as n/m, so a mass of 1 with the ratio itself as the drag
  // gives the same motion: a table made with n = 2 and m = 4 reads the same with --drag 0.5 --mass
  // 1.
  return text + say({". Give the drag and mass the table was made with, with --drag and --mass; "
                     "only their ratio counts, so --drag %1 --mass 1 reads it too",
                     ". Укажите сопротивление и массу, с которыми записана таблица, через --drag и "
                     "--mass; важно только их отношение, так что подойдёт и --drag %1 --mass 1"},
                    {shown_value});
}

// An empty answer means that the table can be reported; figures_command() goes by that alone. The
// n/m the drag columns show is looked at only when nothing else is wrong.
std::string problem_text(const std::string& file, const figures::table_figures& f,
                         const std::string& given_step, const drag_constants& air) {
  const std::string name = table_name(file);
  using figures::figures_problem;
  using figures::table_problem;
  switch (f.problem) {
    case figures_problem::none:
      return f.drag.contradicted ? drag_text(file, f.drag, air) : "";
    case figures_problem::too_short:
      return say({"%1 has %2 rows, too few to read its step off the vacuum column (a launch at 0°, "
                  "or one that does not rise): no figures",
                  "в %1 строк: %2 — слишком мало, чтобы найти шаг по столбцу пустоты (бросок под "
                  "углом 0° или без подъёма): цифр нет"},
                 {name, std::to_string(f.rows)});
    case figures_problem::not_parabola:
      return say({"the vacuum column of %1 is not the parabola of a launch: the table is not one "
                  "drag-verlet or drag-compare wrote, or it has been changed",
                  "столбец пустоты в %1 — не парабола броска: таблица записана не drag-verlet и не "
                  "drag-compare или изменена"},
                 {name});
    case figures_problem::step_mismatch:
      return say({"%2 is not the step of %1: its vacuum column gives %3 s",
                  "%2 — не шаг таблицы %1: по столбцу пустоты шаг равен %3 с"},
                 {name, given_step, with_uncertainty(f.step.value, f.step.uncertainty)});
    // Leaves the switch for the return below it, which puts the table_problem into words with the
    // row and the count it was found at.
    case figures_problem::table:
      break;
  }
  return table_problem_words(f.table, file, f.bad_row, f.bad_count, f.kind);
}

}  // namespace

// Returns 0 when the output, the help or the version was printed, and 1 after a complaint. A
// figure refused for too coarse rows is part of a good report and does not change the 0.
int figures_command(const arguments& args) {
  command_line line;
  // `wrong` holds the first complaint, and each later check runs only while it is empty, so one
  // mistake is reported at a time, in the order of the checks. The help and the version are
  // answered before the values of --drag, --mass and --step are looked at, so a bad value does not
  // stop them.
  std::string wrong = read_command_line(args, {"--drag", "--mass", "--step"}, {"--tsv"}, line);
  if (wrong.empty() && line.help) {
    print(usage());
    return 0;
  }
  if (wrong.empty() && line.version) {
    print(version_text());
    return 0;
  }
  drag_constants air;
  if (wrong.empty()) wrong = read_body(line, air);
  // 0 stands for no --step: read_figures() checks only a positive step against the table's. That
  // is also why a typed 0 is refused below rather than passed on, as it would silently turn the
  // check off.
  double step = 0;
  const std::string step_text = line.value("--step");
  if (wrong.empty() && line.has("--step") && (!read_number(step_text, step) || !(step > 0)))
    wrong = say({"%1: give the table's time step in seconds, a number above 0",
                 "%1: укажите шаг таблицы в секундах, число больше нуля"},
                {line.typed("--step")});
  if (!wrong.empty()) {
    complain(wrong);
    return 1;
  }
  // Comes before the first read_figures() call, since the figures are worked out in long double.
  use_extended_precision();
  std::vector<std::string> tables = line.operands;
  if (tables.empty()) tables.push_back("Zapis.txt");
  // Asked before any table is opened, so a command line that names standard input twice fails
  // before any of it is read.
  if (const std::string twice = standard_input_twice(tables); !twice.empty()) {
    complain(twice);
    return 1;
  }
  // Every table is read before anything is printed: one that cannot be
  // read is said alone.
  std::vector<figures::table_figures> read;
  for (const std::string& name : tables) {
    // The source lives for one round of the loop, which is long enough: the figures keep no
    // pointer to the file, and so outlast it in `read`.
    const platform::table_source source = platform::open_table(name);
    std::string problem;
    // read_figures() goes over a table twice, so one that cannot be read again from its start, as
    // from a pipe, needs a copy. A failed copy is told apart from a bad table, with the folder and
    // the error in the message.
    if (source.copy_failed) {
      problem = copy_failed_words(name, source.temporary_folder, source.copy_error);
    } else if (source.problem != figures::table_problem::none) {
      // Nothing of the table has been read yet, so the row, the count and the layout passed here
      // are only fillers.
      problem = table_problem_words(source.problem, name, 0, 0, figures::table_kind::verlet);
    } else {
      // check_drag is left at its default, true: the report sets the table's trajectories against
      // true motions computed from `air`, which would be those of another body if the drag columns
      // did not fit it.
      read.push_back(figures::read_figures(source.file.get(), air, step));
      problem = problem_text(name, read.back(), line.typed("--step"), air);
    }
    // The first bad table ends the command, and the figures of those before it are not printed.
    if (!problem.empty()) {
      complain(problem);
      return 1;
    }
  }
  std::string out;
  if (line.has("--tsv")) out = "table\tprogram\ttrajectory\tfigure\tvalue\tuncertainty\n";
  // Each round above either added one entry to `read` or returned, so read[i] belongs to
  // tables[i].
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (line.has("--tsv")) {
      out += tsv_lines(tables[i], read[i]);
    } else {
      if (i > 0) out += "\n";
      out += report(tables[i], read[i], air);
    }
  }
  print(out);
  return 0;
}

}  // namespace drag::companion
