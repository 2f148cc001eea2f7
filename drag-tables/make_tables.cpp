// drag-tables verlet|compare: the programs' tables from the command line,
// written by the programs' own launch objects, with their file safety and
// refusals, for the tables' body and air or another.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "compare_refusal.h"
#include "console/console.h"
#include "console/cp1251.h"
#include "console/failure_text.h"
#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"
#include "fly.h"
#include "functia.h"
#include "physics/x87_precision.h"
#include "program/table_frame.h"
#include "table/table_file.h"
#include "table/table_pipeline.h"
#include "table/table_size.h"
#include "table/table_storage.h"
#include "verlet_refusal.h"
#include "words.h"

namespace drag::companion {
namespace {

std::string usage(const std::string& program) {
  const bool verlet = program == "verlet";
  return say({"Usage: drag-tables %1 [--drag N] [--mass M] [-o FILE]\n"
              "                          Vo ANGLE STEP [STEP]...\n"
              "\n"
              "Writes drag-%1's table for a launch at Vo m/s and ANGLE degrees with the\n"
              "time step STEP in seconds, as the program writes it after its three prompts:\n"
              "%2\n"
              "With the defaults the table is drag-%1's byte for byte, and it is written\n"
              "as safely as the program writes it: the earlier table is replaced only once\n"
              "the new one is complete, and a table that cannot be written, or would not\n"
              "fit on the disk, is refused before its first row.\n"
              "\n"
              "  -o, --output FILE  the table's file (default Zapis.txt, as the program's);\n"
              "                     a file, not standard output: -o - is refused\n"
              "      --drag N       the drag coefficient n, of a force n·V^2 against the\n"
              "                     velocity for quadratic drag (kg/m) and n·v for linear\n"
              "                     drag (kg/s); default 0.00001, the programs' own\n"
              "      --mass M       the body's mass in kg (default 1, the programs' own)\n"
              "      --lang en|ru   the language of the messages\n"
              "  -h, --help         show this help and exit\n"
              "      --version      show the version and exit\n"
              "\n"
              "Several steps make one table for each, named after FILE with the step as\n"
              "typed before its extension: 10 45 0.1 0.01 writes Zapis-0.1.txt and\n"
              "Zapis-0.01.txt. A step given twice is refused. Every table is judged before\n"
              "the first is written (its launch, its name, the room on the disk), so that\n"
              "one the program would refuse refuses the run before any table; a table\n"
              "that fails later (a full disk, an interruption) ends the run there with\n"
              "status 1, and the tables written before it stay as they are. -o=FILE is\n"
              "refused: say -o FILE, -oFILE or --output=FILE.\n"
              "\n"
              "A football is about --drag 0.0057 --mass 0.43. Read the figures of a table\n"
              "with drag-tables figures, giving it the same --drag and --mass.\n",
              "Использование: drag-tables %1 [--drag N] [--mass M] [-o ФАЙЛ]\n"
              "                          Vo УГОЛ ШАГ [ШАГ]...\n"
              "\n"
              "Записывает таблицу drag-%1 для броска со скоростью Vo м/с под углом УГОЛ\n"
              "градусов с шагом по времени ШАГ секунд — такую же, какую программа пишет\n"
              "после трёх вопросов: %2\n"
              "С параметрами по умолчанию таблица совпадает с таблицей drag-%1 до байта\n"
              "и записывается так же бережно: прежняя таблица заменяется, только когда\n"
              "новая готова, а таблица, которую нельзя записать или которая не поместится\n"
              "на диск, отклоняется до первой строки.\n"
              "\n"
              "  -o, --output ФАЙЛ  файл таблицы (по умолчанию Zapis.txt, как у программы);\n"
              "                     только файл, не стандартный вывод: -o - отклоняется\n"
              "      --drag N       коэффициент сопротивления n: сила n·V^2 против\n"
              "                     скорости при квадратичном сопротивлении (кг/м) и n·v\n"
              "                     при линейном (кг/с); по умолчанию 0.00001, как\n"
              "                     в программах\n"
              "      --mass M       масса тела в кг (по умолчанию 1, как в программах)\n"
              "      --lang en|ru   язык сообщений\n"
              "  -h, --help         показать эту справку и выйти\n"
              "      --version      показать версию и выйти\n"
              "\n"
              "Несколько шагов дают по таблице на каждый, с шагом в имени перед\n"
              "расширением: 10 45 0.1 0.01 записывает Zapis-0.1.txt и Zapis-0.01.txt.\n"
              "Шаг, указанный дважды, отклоняется. Каждая таблица проверяется до того,\n"
              "как записана первая (бросок, имя, место на диске), так что таблица,\n"
              "которую программа отклонила бы, отклоняет всю работу до первой таблицы;\n"
              "если позже не удаётся записать таблицу (диск полон, работу прервали), на\n"
              "ней всё и кончается с кодом 1, а таблицы, записанные до неё, остаются как\n"
              "есть. -o=ФАЙЛ отклоняется: пишите -o ФАЙЛ, -oФАЙЛ или --output=ФАЙЛ.\n"
              "\n"
              "Футбольный мяч — примерно --drag 0.0057 --mass 0.43. Цифры полёта по\n"
              "таблице даёт drag-tables figures с теми же --drag и --mass.\n"},
             {program,
              verlet ? say({"the vacuum parabola beside a Verlet integration under quadratic drag.",
                            "полёт в пустоте рядом с методом Верле\n"
                            "при квадратичном сопротивлении."})
                     : say({"the vacuum parabola, the exact solution for linear drag and Verlet\n"
                            "integrations for both drag laws.",
                            "полёт в пустоте, точное решение при линейном\n"
                            "сопротивлении и метод Верле для обоих законов."})});
}

// FILE with `step` before its extension: Zapis.txt, 0.01 -> Zapis-0.01.txt.
std::string name_for_step(const std::string& file, const std::string& step) {
  const std::size_t slash = file.find_last_of("/\\");
  const std::size_t dot = file.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has_extension ? file.substr(0, dot) + "-" + step + file.substr(dot) : file + "-" + step;
}

// One of the programs' own messages (code page 1251, "Error: ..." or its
// Russian), said as the companion says everything: "drag-tables: ...".
void complain_as_companion(std::string_view programs) {
  std::string utf8;
  append_utf8(utf8, programs);
  for (const std::string_view prefix : {"Error: ", "Ошибка: "})
    if (utf8.rfind(prefix, 0) == 0) {
      utf8.erase(0, prefix.size());
      break;
    }
  complain(utf8);
}

const char* cannot_create() {
  return text::in_language(text::cannot_create, text::english::cannot_create);
}

// What is known of a launch's table before its first row, as the program's
// own writing judges it (functia::zapis, fly::zapis): the launch's verdict,
// and the table's size or a bound of it.
struct launch_plan {
  launch_refusal refusal = launch_refusal::none;
  double bytes = 0;  // 0 where nothing is known
  text::size_claim claim = text::size_claim::exact;
};

launch_plan plan_of(const std::string& program, const launch_values& launch,
                    const drag_constants& air) {
  launch_plan plan;
  if (program == "verlet") {
    const verlet_verdict v = judge_verlet_launch(launch, air);
    plan.refusal = v.refusal;
    plan.bytes = v.rows_at_least > 0
                     ? table_bytes(v.rows_at_least, shortest_line(two_trajectory_layout) +
                                                        table_storage::line_end_extra)
                     : 0;
    plan.claim = text::size_claim::at_least;
  } else {
    const compare_verdict v = judge_compare_launch(launch, air);
    plan.refusal = v.refusal;
    plan.bytes = v.refusal == launch_refusal::none || v.refusal == launch_refusal::too_many_rows
                     ? table_bytes(v.rows, fixed_line_length(four_trajectory_layout) +
                                               table_storage::line_end_extra)
                     : 0;
  }
  if (plan.refusal == launch_refusal::too_many_rows) plan.claim = text::size_claim::more_than;
  return plan;
}

// A name ending in a folder's separator names a folder; where there is
// none, that is why no table can have the name, not that it is a folder.
file_error name_error(const std::string& name, const file_error& error) {
  if (error.kind != file_failure::is_directory) return error;
  // The separators are the system's own: / everywhere, \\ on Windows too.
  const std::filesystem::path path = std::filesystem::u8path(name);
  std::error_code ignored;
  if (path.has_filename() || std::filesystem::is_directory(path, ignored)) return error;
  return {file_failure::no_directory, {}, 0};
}

// Whether the table of `launch` can be written to `name`, judged as the
// program's own writing judges it before its first row (table_frame::open):
// the launch, the name, the room on the disk, the step counter, the file
// size limit. False, after saying why, where it cannot.
bool table_can_be_written(const std::string& program, const launch_values& launch,
                          const drag_constants& air, const std::string& name) {
  const launch_plan plan = plan_of(program, launch, air);
  if (plan.refusal != launch_refusal::none && plan.refusal != launch_refusal::too_many_rows) {
    complain_as_companion(refusal_message(plan.refusal));
    return false;
  }
  table_file place;
  if (!place.locate(name.c_str())) {
    complain_as_companion(
        text::file_failure_line(cannot_create(), name, name_error(name, place.error())));
    return false;
  }
  if (plan.bytes > 0) {
    const auto room = place.room();
    if (room && plan.bytes > static_cast<double>(*room)) {
      complain_as_companion(text::table_too_large_line(plan.bytes, *room, plan.claim));
      return false;
    }
    if (plan.claim == text::size_claim::more_than) {
      complain_as_companion(refusal_message(launch_refusal::too_many_rows));
      return false;
    }
    const auto largest = place.largest_file();
    if (largest && plan.bytes > static_cast<double>(*largest)) {
      complain_as_companion(text::file_failure_line(
          text::in_language(text::cannot_write, text::english::cannot_write), name,
          {file_failure::too_large, {}, 0}));
      return false;
    }
  }
  return true;
}

}  // namespace

int make_tables(const std::string& program, const arguments& args) {
  command_line line;
  std::string wrong = read_command_line(args, {"--output", "--drag", "--mass"}, {}, line);
  if (line.help && wrong.empty()) {
    print(usage(program));
    return 0;
  }
  if (line.version && wrong.empty()) {
    print(version_text());
    return 0;
  }
  drag_constants air;
  if (wrong.empty()) wrong = read_body(line, air);
  double speed = 0, angle = 0;
  std::vector<double> steps;
  if (wrong.empty()) {
    const auto& numbers = line.operands;
    if (numbers.size() < 3) {
      wrong =
          say({"give the launch speed Vo in m/s, the angle in degrees and the time step in "
               "seconds, as 10 45 0.01 (see --help)",
               "укажите начальную скорость Vo в м/с, угол в градусах и шаг по времени в "
               "секундах, например 10 45 0.01 (см. --help)"});
    } else if (!read_number(numbers[0], speed)) {
      wrong = not_a_number("the launch speed", "начальная скорость", numbers[0]);
    } else if (!read_number(numbers[1], angle)) {
      wrong = not_a_number("the angle", "угол", numbers[1]);
    } else {
      for (std::size_t i = 2; i < numbers.size() && wrong.empty(); ++i) {
        double step = 0;
        if (!read_number(numbers[i], step)) wrong = not_a_number("the step", "шаг", numbers[i]);
        steps.push_back(step);
      }
    }
  }
  const std::string file = line.value("--output", "Zapis.txt");
  if (wrong.empty() && file == "-")
    wrong =
        say({"-o -: a table goes to a file, not to standard output: name the file (see "
             "--help)",
             "-o -: таблица записывается в файл, а не в стандартный вывод: укажите имя "
             "файла (см. --help)"});
  // Each step's name. A step given twice would write one table twice, or,
  // typed another way (0.1 and 0.10, 1e-2 and 1E-2, which on Windows are
  // one name), the same table under two names: refused.
  std::vector<std::string> names;
  for (std::size_t i = 0; i < steps.size() && wrong.empty(); ++i) {
    const std::string& typed = line.operands[2 + i];
    for (std::size_t j = 0; j < i && wrong.empty(); ++j) {
      const std::string& earlier = line.operands[2 + j];
      if (typed == earlier)
        wrong = say({"the step %1 is given twice: give each step once",
                     "шаг %1 указан дважды: укажите каждый шаг один раз"},
                    {typed});
      else if (steps[i] == steps[j])
        wrong = say({"the steps %1 and %2 are the same step: give each step once",
                     "шаги %1 и %2 — один и тот же шаг: укажите каждый шаг один раз"},
                    {earlier, typed});
    }
    names.push_back(steps.size() == 1 ? file : name_for_step(file, typed));
  }
  if (!wrong.empty()) {
    complain(wrong);
    return 1;
  }
  // The formulas carry 64-bit significands, as in the programs.
  use_extended_precision();
  // Every table is judged before the first is written, as the program's
  // own writing judges its one: a launch whose table is refused (a zero
  // step, one whose table never ends, numbers too large), a name that
  // cannot take a table, a table the disk or the file size limit cannot
  // hold, refuse the run before any table, rather than after the tables
  // of the steps before it.
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (!table_can_be_written(program, launch_values(steps[i], angle, speed), air, names[i]))
      return 1;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string& name = names[i];
    const bool written = program == "verlet"
                             ? functia(steps[i], angle, speed)
                                   .zapis(name.c_str(), shape_for_machine(verlet_threads), air)
                             : fly(steps[i], angle, speed)
                                   .zapis(name.c_str(), shape_for_machine(compare_threads), air);
    if (!written) return 1;
  }
  return 0;
}

}  // namespace drag::companion
