/*
 * Turns the command line into the run of one command and its exit status. companion_main prepares
 * the output, lets choose_language settle the language from the whole line, and then hands the
 * same arguments to dispatch, which picks the command by the first one. The language has to come
 * first, since usage and the complaints are worded through say. A refused language ends the run
 * before any command starts.
 */
#include <string>
#include <vector>

#include "commands.h"
#include "console/console.h"
#include "platform.h"
#include "words.h"

#ifndef DRAG_TABLES_VERSION
// Used where the build defines no version. A definition from the build has to be a string literal
// too, as version_text joins it to other text.
#define DRAG_TABLES_VERSION "unknown"
#endif

namespace drag::companion {
namespace {

// The whole help is held twice, English first and Russian second, the order of every say here; a
// changed command or option has to be changed in both.
std::string usage() {
  return say(
      {"Usage: drag-tables COMMAND [OPTION]... [ARGUMENT]...\n"
       "\n"
       "The companion of drag-verlet and drag-compare: what a lesson needs beyond their\n"
       "dialogue.\n"
       "\n"
       "  verlet Vo ANGLE STEP...   drag-verlet's table from the command line\n"
       "  compare Vo ANGLE STEP...  drag-compare's table from the command line\n"
       "  figures [TABLE]...        the figures of each flight in the tables: peak,\n"
       "                            range, flight time, landing speed and angle, what\n"
       "                            the air takes and what the step adds\n"
       "  plot [TABLE]...           a picture of the tables (gnuplot)\n"
       "  study Vo ANGLE            how the integrations' error shrinks with the step\n"
       "\n"
       "Each command takes --help. verlet, compare, figures and study take --drag N and\n"
       "--mass M for a body and air other than the programs' (n = 0.00001, m = 1 kg).\n"
       "An option's value comes as --drag 0.01 or --drag=0.01, -o x.txt or -ox.txt\n"
       "(-o=x.txt would name the file =x.txt, and is refused); an option given twice\n"
       "is refused, but plot's --label, once for each table.\n"
       "\n"
       "  --lang en|ru   the language of every text (by default the locale's on Linux,\n"
       "                 the user interface's on Windows)\n"
       "  -h, --help     show this help and exit\n"
       "  --version      show the version and exit\n",
       "Использование: drag-tables КОМАНДА [ПАРАМЕТР]... [АРГУМЕНТ]...\n"
       "\n"
       "Спутник drag-verlet и drag-compare: то, что нужно на уроке, кроме их диалога.\n"
       "\n"
       "  verlet Vo УГОЛ ШАГ...     таблица drag-verlet из командной строки\n"
       "  compare Vo УГОЛ ШАГ...    таблица drag-compare из командной строки\n"
       "  figures [ТАБЛИЦА]...      цифры каждого полёта в таблицах: вершина,\n"
       "                            дальность, время полёта, скорость и угол падения,\n"
       "                            сколько отнимает воздух и сколько добавляет шаг\n"
       "  plot [ТАБЛИЦА]...         график таблиц (gnuplot)\n"
       "  study Vo УГОЛ             как ошибка метода Верле уменьшается вместе с шагом\n"
       "\n"
       "У каждой команды есть --help. verlet, compare, figures и study принимают\n"
       "--drag N и --mass M для другого тела и воздуха (в программах n = 0.00001,\n"
       "m = 1 кг). Значение параметра пишется как --drag 0.01 или --drag=0.01,\n"
       "-o x.txt или -ox.txt (-o=x.txt означало бы файл =x.txt и отклоняется);\n"
       "параметр, указанный дважды, отклоняется, кроме --label команды plot\n"
       "(по разу на таблицу).\n"
       "\n"
       "  --lang en|ru   язык всех текстов (по умолчанию — язык локали в Linux и язык\n"
       "                 интерфейса в Windows)\n"
       "  -h, --help     показать эту справку и выйти\n"
       "  --version      показать версию и выйти\n"});
}

// --lang anywhere before "--" chooses the language before anything is said;
// a wrong one is said in the user's own.
bool choose_language(const std::vector<std::string>& args) {
  // Set before the arguments are looked at, so that the complaint about a wrong --lang already has
  // a language to be said in.
  use_language(platform::user_language());
  // Every --lang up to "--" is checked, and a later one replaces an earlier: "--lang en figures
  // --lang ru" ends in Russian.
  for (std::size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
    std::string code, typed;  // typed: as the user typed it, for what is said of it
    // A --lang that is the last argument has no value to read and is passed over here without a
    // complaint.
    if (args[i] == "--lang" && i + 1 < args.size()) {
      code = args[i + 1];
      typed = "--lang " + code;
    } else if (args[i].rfind("--lang=", 0) == 0) {
      // 7 is the length of "--lang=", so "--lang=ru" leaves "ru".
      code = args[i].substr(7);
      typed = args[i];
    } else {
      continue;
    }
    language l;
    if (!language_named(code, l)) {
      complain(say({"%1: say en or ru", "%1: укажите en или ru"}, {typed}));
      return false;
    }
    use_language(l);
  }
  return true;
}

// Runs the command named by the first argument and returns its status. Leading --lang options are
// dropped by calling itself on what follows them; each call removes at least one argument, so this
// ends.
int dispatch(const std::vector<std::string>& args) {
  // No command is a usage error like a wrong one: the usage goes where
  // the messages go, and the status is theirs.
  if (args.empty()) {
    print_error(usage());
    return 1;
  }
  const std::string& command = args[0];
  // Only the name is taken off: a --lang after it has been applied already but still reaches the
  // command among its arguments.
  const arguments rest(args.begin() + 1, args.end());
  // Both names share one function, which is given the name to tell them apart.
  if (command == "verlet" || command == "compare") return make_tables(command, rest);
  if (command == "figures") return figures_command(rest);
  if (command == "plot") return plot_command(rest);
  if (command == "study") return study_command(rest);
  // Help that was asked for is a success with status 0, while the same text for an empty command
  // line gives 1. Only the first argument is looked at: "plot --help" has gone to plot_command
  // above.
  if (command == "-h" || command == "--help" || command == "help") {
    print(usage());
    return 0;
  }
  if (command == "--version") {
    print(version_text());
    return 0;
  }
  if (command == "--lang" || command.rfind("--lang=", 0) == 0) {
    // "--lang ru figures" loses two arguments, "--lang=ru figures" one. A lone "--lang" has only
    // one to lose, so the count is cut to the size; the list is then empty and the usage is
    // printed with status 1.
    const std::size_t skip = command == "--lang" ? 2 : 1;
    return dispatch(std::vector<std::string>(
        args.begin() + static_cast<long>(std::min(skip, args.size())), args.end()));
  }
  complain(say({"unknown command %1: say verlet, compare, figures, plot or study (see --help)",
                "нет такой команды: %1; есть verlet, compare, figures, plot и study (см. --help)"},
               {command}));
  return 1;
}

}  // namespace

std::string version_text() { return std::string("drag-tables ") + DRAG_TABLES_VERSION + "\n"; }

// argv[0], the program's own name, is left out of the arguments, so argc must be at least 1.
int companion_main(int argc, char** argv) {
  // Its figures and help are read in files and pagers as much as on a
  // terminal: in the user's encoding either way.
  console::write_pipes_in_locale_encoding();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = choose_language(args) ? dispatch(args) : 1;
  // Reached after a refused language as well as after a command, once the status is known.
  platform::end_of_run();
  return status;
}

}  // namespace drag::companion
