// The companion's figures of a table, for the page: drag-tables figures'
// own reading of the table (figures/flight.h) from a file of the module's
// (a page mounts the finished table there), each figure printed as the
// companion prints it, to the digit its uncertainty allows.
//
//   drag_table_figures(path, drag, mass) -> text
//     One line a figure: the trajectory's name and the figure's (as
//     drag-tables figures --tsv names them), the value and its
//     uncertainty, separated by tabs; "-" for a figure the table does not
//     reach, "too-coarse" for one its rows lie too far apart to give.
//     First the table's own ("table", step, launch_speed, launch_angle).
//     Where the table gives no figures, one line:
//     "problem", and its name (too_short, not_parabola, table).
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "figures/flight.h"
#include "numbers_text.h"

namespace {

using drag::figures::measured;
using drag::figures::trajectory_figures;
using drag::figures::trajectory_kind;

std::string text;

const char* kind_word(trajectory_kind kind) {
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

const struct {
  const char* word;
  measured trajectory_figures::*figure;
} figures_of_trajectory[] = {
    {"peak_height", &trajectory_figures::peak_height},
    {"peak_x", &trajectory_figures::peak_x},
    {"peak_time", &trajectory_figures::peak_time},
    {"range", &trajectory_figures::range},
    {"flight_time", &trajectory_figures::flight_time},
    {"landing_speed", &trajectory_figures::landing_speed},
    {"landing_angle", &trajectory_figures::landing_angle},
    {"range_lost", &trajectory_figures::range_lost},
    {"range_lost_percent", &trajectory_figures::range_lost_percent},
    {"peak_lost", &trajectory_figures::peak_lost},
    {"peak_lost_percent", &trajectory_figures::peak_lost_percent},
    {"range_added", &trajectory_figures::range_added},
    {"peak_added", &trajectory_figures::peak_added},
};

void line(const char* trajectory, const char* figure, const measured& m) {
  std::string value = m.too_coarse ? "too-coarse" : "-", u = "-";
  if (m.known()) drag::companion::rounded_pair(m.value, m.uncertainty, value, u);
  text +=
      std::string(trajectory) + '\t' + figure + '\t' + value + '\t' + (u.empty() ? "-" : u) + '\n';
}

const char* problem_word(drag::figures::figures_problem p) {
  using drag::figures::figures_problem;
  switch (p) {
    case figures_problem::too_short:
      return "too_short";
    case figures_problem::not_parabola:
      return "not_parabola";
    case figures_problem::step_mismatch:
      return "step_mismatch";
    case figures_problem::table:
    case figures_problem::none:
      break;
  }
  return "table";
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* drag_table_figures(const char* path, double n, double m) {
  drag::drag_constants air;
  if (n > 0) air.n = n;
  if (m > 0) air.m = m;
  text.clear();
  std::FILE* table = std::fopen(path, "rb");
  if (table == nullptr) {
    text = "problem\ttable\n";
    return text.c_str();
  }
  const drag::figures::table_figures f = drag::figures::read_figures(table, air);
  std::fclose(table);
  if (f.problem != drag::figures::figures_problem::none) {
    text = std::string("problem\t") + problem_word(f.problem) + '\n';
    return text.c_str();
  }
  line("table", "step", f.step);
  line("table", "launch_speed", f.speed);
  line("table", "launch_angle", f.angle);
  for (const trajectory_figures& t : f.trajectories)
    for (const auto& figure : figures_of_trajectory)
      line(kind_word(t.kind), figure.word, t.*figure.figure);
  return text.c_str();
}

}  // extern "C"
