/*
 * Turns a table that cannot be used into a sentence for the user. Apart from the help note and a
 * plain file name, the texts go through say(), so they come back finished in the language in use
 * at the time of the call; read_once_note() hands back both languages and leaves the choice to its
 * caller. Where there is nothing to report, the result is an empty string, which a caller can test
 * for. No state is kept here: the language is the one held in words.cpp.
 */
#include "table_words.h"

#include <algorithm>

#include "words.h"

namespace drag::companion {

// Only the three row problems use bad_row, and only short_row uses bad_count and kind; for the
// rest their values do not matter.
std::string table_problem_words(figures::table_problem problem, const std::string& file,
                                std::uint64_t bad_row, std::size_t bad_count,
                                figures::table_kind kind) {
  const std::string name = table_name(file);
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
                  "header %2, or %3",
                  "%1 — не таблица drag-verlet или drag-compare: её первая строка должна быть "
                  "заголовком %2 или %3"},
                 {name, figures::header_words(figures::table_kind::verlet),
                  figures::header_words(figures::table_kind::compare)});
    case table_problem::no_rows:
      return say({"%1 has no rows below its header", "в %1 нет строк под заголовком"}, {name});
    case table_problem::short_row:
      // The placeholders go by place in the argument list, not by reading order: for t.txt, row 7,
      // 3 numbers and a verlet table this begins "row 7 of t.txt has 3 numbers, not 4".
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
    // Leaves the switch for the empty string below, which means no problem.
    case table_problem::none:
      break;
  }
  return "";
}

std::string table_name(const std::string& name) {
  // Only the exact name "-" is replaced; "./-" stays a file's name.
  return name == "-" ? say({"standard input", "стандартный ввод"}) : name;
}

phrase read_once_note() {
  // The phrase holds pointers to string literals, which last as long as the program, so it stays
  // valid after the return.
  return {
      "TABLE - is standard input. A table that can be read only once (a pipe, a FIFO,\n"
      "standard input) is first copied into a temporary file of its own (in TMPDIR,\n"
      "else /tmp; on Windows the user's temporary folder), which takes as much room as\n"
      "the table and is gone however the program ends.\n",
      "ТАБЛИЦА - — стандартный ввод. Таблица, которую можно прочитать только один раз\n"
      "(канал, FIFO, стандартный ввод), сначала копируется во временный файл\n"
      "(в TMPDIR, иначе в /tmp; в Windows — во временную папку пользователя); он\n"
      "занимает столько же места, сколько таблица, и исчезает, как бы ни закончилась\n"
      "программа.\n"};
}

std::string standard_input_twice(const std::vector<std::string>& names) {
  // Only "-" is counted: {"-", "a", "-"} gives 2 and the sentence, while {"a", "a"} gives 0 and an
  // empty string.
  if (std::count(names.begin(), names.end(), "-") < 2) return "";
  return say({"- (standard input) is named more than once: it can be read only once",
              "- (стандартный ввод) указан не один раз: его можно прочитать только один раз"});
}

std::string copy_failed_words(const std::string& name, const std::string& folder,
                              const file_error& why) {
  // failure_words() gives the reason in UTF-8, so the sentence keeps one encoding throughout.
  return say({"%1 can be read only once, and its copy in the temporary folder %2, to read it "
              "again, failed: %3; write the table to a file and name that",
              "%1 можно прочитать только один раз, а скопировать его во временную папку %2, чтобы "
              "прочитать снова, не удалось: %3; запишите таблицу в файл и укажите его"},
             {table_name(name), folder, failure_words(why)});
}

}  // namespace drag::companion
