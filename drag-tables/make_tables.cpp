// drag-tables verlet|compare: the programs' tables from the command line,
// written by the programs' own launch objects, with their file safety and
// refusals, for the tables' body and air or another.
#include <string>

#include "arguments.h"
#include "commands.h"
#include "fly.h"
#include "functia.h"
#include "physics/x87_precision.h"
#include "table/table_pipeline.h"
#include "words.h"

namespace drag::companion {
namespace {

std::string usage(const std::string& program) {
  const bool verlet = program == "verlet";
  return say(
      {"Usage: drag-tables %1 [--drag N] [--mass M] [-o FILE] Vo ANGLE STEP [STEP]...\n"
       "\n"
       "Writes the table of drag-%1 for a launch at Vo m/s and ANGLE degrees with the time\n"
       "step STEP in seconds, as the program writes it after its three prompts: %2\n"
       "With the defaults the table is drag-%1's byte for byte, and it is written as\n"
       "safely as the program writes it: the earlier table is replaced only once the new\n"
       "one is complete, and a table that cannot be written, or would not fit on the\n"
       "disk, is refused before its first row.\n"
       "\n"
       "  -o, --output FILE  the table's file (default Zapis.txt, as the program's)\n"
       "      --drag N       the drag coefficient n, of a force n·V^2 against the velocity\n"
       "                     for quadratic drag (kg/m) and n·v for linear drag (kg/s);\n"
       "                     default 0.00001, the programs' own\n"
       "      --mass M       the body's mass in kg (default 1, the programs' own)\n"
       "      --lang en|ru   the language of the messages\n"
       "  -h, --help         show this help and exit\n"
       "      --version      show the version and exit\n"
       "\n"
       "Several steps make one table for each, named after FILE with the step as typed\n"
       "before its extension: 10 45 0.1 0.01 writes Zapis-0.1.txt and Zapis-0.01.txt.\n"
       "A football is about --drag 0.0057 --mass 0.43. Read the figures of a table with\n"
       "drag-tables figures, giving it the same --drag and --mass.\n",
       "Использование: drag-tables %1 [--drag N] [--mass M] [-o ФАЙЛ] Vo УГОЛ ШАГ [ШАГ]...\n"
       "\n"
       "Записывает таблицу drag-%1 для броска со скоростью Vo м/с под углом УГОЛ градусов\n"
       "с шагом по времени ШАГ секунд — такую же, какую программа пишет после трёх\n"
       "вопросов: %2\n"
       "С параметрами по умолчанию таблица совпадает с таблицей drag-%1 до байта и\n"
       "записывается так же бережно: прежняя таблица заменяется, только когда новая\n"
       "готова, а таблица, которую нельзя записать или которая не поместится на диск,\n"
       "отклоняется до первой строки.\n"
       "\n"
       "  -o, --output ФАЙЛ  файл таблицы (по умолчанию Zapis.txt, как у программы)\n"
       "      --drag N       коэффициент сопротивления n: сила n·V^2 против скорости при\n"
       "                     квадратичном сопротивлении (кг/м) и n·v при линейном (кг/с);\n"
       "                     по умолчанию 0.00001, как в программах\n"
       "      --mass M       масса тела в кг (по умолчанию 1, как в программах)\n"
       "      --lang en|ru   язык сообщений\n"
       "  -h, --help         показать эту справку и выйти\n"
       "      --version      показать версию и выйти\n"
       "\n"
       "Несколько шагов дают по таблице на каждый, с шагом в имени перед расширением:\n"
       "10 45 0.1 0.01 записывает Zapis-0.1.txt и Zapis-0.01.txt.\n"
       "Футбольный мяч — примерно --drag 0.0057 --mass 0.43. Цифры полёта по таблице даёт\n"
       "drag-tables figures с теми же --drag и --mass.\n"},
      {program, verlet
                    ? say({"the vacuum parabola beside a Verlet integration under quadratic drag.",
                           "полёт в пустоте рядом с методом Верле при квадратичном сопротивлении."})
                    : say({"the vacuum parabola, the exact solution for linear drag and Verlet\n"
                           "integrations for both drag laws.",
                           "полёт в пустоте, точное решение при линейном сопротивлении и метод\n"
                           "Верле для обоих законов."})});
}

// FILE with `step` before its extension: Zapis.txt, 0.01 -> Zapis-0.01.txt.
std::string name_for_step(const std::string& file, const std::string& step) {
  const std::size_t slash = file.find_last_of("/\\");
  const std::size_t dot = file.rfind('.');
  const bool has_extension =
      dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return has_extension ? file.substr(0, dot) + "-" + step + file.substr(dot) : file + "-" + step;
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
  if (!wrong.empty()) {
    complain(wrong);
    return 1;
  }
  // The formulas carry 64-bit significands, as in the programs.
  use_extended_precision();
  const std::string file = line.value("--output", "Zapis.txt");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string name = steps.size() == 1 ? file : name_for_step(file, line.operands[2 + i]);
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
