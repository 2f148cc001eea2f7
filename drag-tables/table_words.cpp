#include "table_words.h"

#include "words.h"

namespace drag::companion {

std::string table_problem_words(figures::table_problem problem, const std::string& name,
                                std::uint64_t bad_row, std::size_t bad_count,
                                figures::table_kind kind) {
  using figures::table_problem;
  switch (problem) {
    case table_problem::missing:
      return say({"no table %1: make one with drag-verlet, drag-compare or drag-tables "
                  "verlet|compare, or name a table",
                  "нет таблицы %1: запишите её программой drag-verlet, drag-compare или "
                  "drag-tables verlet|compare либо укажите другую"},
                 {name});
    case table_problem::unreadable:
      return say({"cannot read %1", "не удалось прочитать %1"}, {name});
    case table_problem::unknown_layout:
      return say({"%1 is not a drag-verlet or drag-compare table: its first line should be the "
                  "header X Y Xv Yv, or Xb Yb Xt Yt Xv Yv Xv2 Yv2",
                  "%1 — не таблица drag-verlet или drag-compare: её первая строка должна быть "
                  "заголовком X Y Xv Yv или Xb Yb Xt Yt Xv Yv Xv2 Yv2"},
                 {name});
    case table_problem::no_rows:
      return say({"%1 has no rows below its header", "в %1 нет строк под заголовком"}, {name});
    case table_problem::short_row:
      return say({"row %2 of %1 has %3 numbers, not %4: is the table cut short?",
                  "в строке %2 таблицы %1 чисел: %3, а не %4; таблица оборвана?"},
                 {name, std::to_string(bad_row), std::to_string(bad_count),
                  kind == figures::table_kind::verlet ? "4" : "8"});
    case table_problem::not_a_number:
      return say(
          {"row %2 of %1 holds a word that is not a number: the table is not one drag-verlet "
           "or drag-compare wrote, or it has been changed",
           "в строке %2 таблицы %1 есть слово, которое не число: таблица записана не "
           "drag-verlet и не drag-compare или изменена"},
          {name, std::to_string(bad_row)});
    case table_problem::not_finite:
      return say(
          {"row %2 of %1 holds inf or nan: an integration of the table went unstable, its "
           "drag changing the velocity by much of itself in one step; a smaller step keeps it "
           "stable",
           "в строке %2 таблицы %1 есть inf или nan: метод Верле в таблице потерял "
           "устойчивость — сопротивление за один шаг меняет скорость на заметную её часть; "
           "при меньшем шаге он устойчив"},
          {name, std::to_string(bad_row)});
    case table_problem::none:
      break;
  }
  return "";
}

}  // namespace drag::companion
