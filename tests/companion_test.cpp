// drag-tables as a user runs it: the programs' tables from the command line
// byte for byte, the models with the drag and mass given at run time, the
// refusals, the languages, and the figures of small tables whose flights are
// known exactly.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "four_trajectory_run.h"
#include "physics/motion.h"
#include "run_program.h"
#include "texts.h"
#include "two_trajectory_run.h"

namespace {

using testing_support::cp1251;
using testing_support::read_file;
using testing_support::run_options;
using testing_support::run_program;
using testing_support::run_result;
using testing_support::scratch_directory;
using testing_support::write_file;

// drag-tables in `directory` with the English texts unless told otherwise.
run_result tables(const scratch_directory& directory, std::vector<std::string> arguments,
                  std::vector<std::string> environment = {"LANG=C"}) {
  run_options options;
  options.arguments = std::move(arguments);
  options.environment = testing_support::locale_environment(environment);
  options.environment.push_back("LC_MESSAGES=");
  options.environment.push_back("LANGUAGE=");
  return run_program(DRAG_TABLES_PROGRAM, directory.path(), "", options);
}

// Whether the locale the environment names for the character set (LC_ALL,
// then LC_CTYPE, then LANG) is one this system has, with UTF-8 characters.
bool utf8_locale(const std::vector<std::string>& environment) {
  std::string name;
  for (const char* variable : {"LANG=", "LC_CTYPE=", "LC_ALL="})
    for (const std::string& e : environment)
      if (e.rfind(variable, 0) == 0 && e.size() > std::strlen(variable))
        name = e.substr(std::strlen(variable));
  const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return false;
  const std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset == "UTF-8";
}

// The table a program writes after its dialogue.
std::string program_table(const char* program, const std::string& input) {
  scratch_directory directory;
  const run_result r = run_program(program, directory.path(), input);
  EXPECT_EQ(r.status, 0) << r.err;
  return read_file(directory / "Zapis.txt");
}

TEST(Tables, AreTheProgramsByteForByte) {
  const struct {
    const char* program;
    const char* speed;
    const char* angle;
    const char* step;
    const char* why;
  } cases[] = {
      {"verlet", "10", "45", "0.1", "the example"},
      {"compare", "10", "45", "0.1", "the example"},
      {"verlet", "10", "90", "0.1", "a vertical throw: a field wider than its column"},
      {"compare", "300", "45", "0.001", "a drag of a tenth of the weight"},
      {"verlet", "300", "45", "0.001", "the lesson's launch"},
      {"verlet", "10", "0", "0.1", "one row of zeros"},
      {"compare", "10", "0", "0.1", "two rows"},
      {"verlet", "10", "45", "0", "a zero step: two rows of zeros"},
      {"compare", "-10", "225", "0.01", "a negative speed, read as a number"},
      {"verlet", "1", "45", "1e-5", "an exponent, small fields"},
      {"compare", "7.25", "33.5", "0.0003", "decimals"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.program << " " << c.speed << " " << c.angle << " "
                                    << c.step << " (" << c.why << ")");
    const std::string expected = program_table(
        std::string(c.program) == "verlet" ? DRAG_VERLET_PROGRAM : DRAG_COMPARE_PROGRAM,
        std::string(c.speed) + " " + c.angle + " " + c.step + "\n");
    ASSERT_FALSE(expected.empty());
    scratch_directory directory;
    const run_result plain = tables(directory, {c.program, c.speed, c.angle, c.step});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out + plain.err, "");
    EXPECT_TRUE(read_file(directory / "Zapis.txt") == expected);
    // The programs' own drag and mass, given, are the same table.
    const run_result given = tables(directory, {c.program, "--drag", "0.00001", "--mass", "1", "-o",
                                                "given.txt", c.speed, c.angle, c.step});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_TRUE(read_file(directory / "given.txt") == expected);
  }
}

TEST(Tables, SeveralStepsEachGoToTheirOwnName) {
  scratch_directory directory;
  const run_result r =
      tables(directory, {"compare", "-o", "lesson.txt", "10", "45", "0.1", "0.05", "1e-2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(directory.listing(), "lesson-0.05.txt lesson-0.1.txt lesson-1e-2.txt");
  EXPECT_TRUE(read_file(directory / "lesson-0.05.txt") ==
              program_table(DRAG_COMPARE_PROGRAM, "10 45 0.05\n"));
  EXPECT_TRUE(read_file(directory / "lesson-1e-2.txt") ==
              program_table(DRAG_COMPARE_PROGRAM, "10 45 0.01\n"));
}

// The drag and mass read from the command line, as the companion reads
// them, give the models of the tables' own constants bit for bit.
TEST(Models, WithTheDragGivenAtRunTimeAreTheTablesBitForBit) {
  drag::companion::command_line line;
  ASSERT_EQ(drag::companion::read_command_line({"--drag", "0.00001", "--mass=1"},
                                               {"--drag", "--mass"}, {}, line),
            "");
  drag::drag_constants air;
  ASSERT_EQ(drag::companion::read_body(line, air), "");
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const auto& [Vo, Agrad, step] :
       {std::array<double, 3>{10, 45, 1e-4}, std::array<double, 3>{300, 45, 1e-3},
        std::array<double, 3>{1000, 89.9, 1e-2}}) {
    SCOPED_TRACE(testing::Message() << Vo << " m/s " << Agrad << " degrees, step " << step);
    const drag::launch_state s(drag::launch_values(step, Agrad, Vo));
    drag::quadratic_drag_verlet quadratic(s), quadratic_given(s, air);
    drag::linear_drag_verlet linear(s), linear_given(s, air);
    const drag::linear_drag_exact exact(s), exact_given(s, air);
    for (drag::step_count k = 0; k < 100000; ++k) {
      quadratic.advance();
      quadratic_given.advance();
      linear.advance();
      linear_given.advance();
      const drag::point e = exact.at(k), e_given = exact_given.at(k);
      ASSERT_TRUE(same(quadratic.Xv, quadratic_given.Xv) &&
                  same(quadratic.Yv, quadratic_given.Yv) && same(linear.Xv2, linear_given.Xv2) &&
                  same(linear.Yv2, linear_given.Yv2) && same(e.x, e_given.x) &&
                  same(e.y, e_given.y))
          << "step " << k;
    }
  }
}

// Rows as printf's %.6g lays them out, right-aligned in their widths.
template <std::size_t N>
std::string printf_row(const std::array<double, N>& values, const int (&widths)[N]) {
  std::string line;
  char field[64];
  for (std::size_t i = 0; i < N; ++i) {
    std::snprintf(field, sizeof field, i == 0 ? "%*.6g" : " %*.6g",
                  i == 0 ? widths[i] : widths[i] - 1, values[i]);
    line += field;
  }
  return line + " \n";
}

// A football's table: the models with its drag and mass, each row as
// printf writes it.
TEST(Tables, WithAFootballsDragAreItsModelsRowsAsPrintfWritesThem) {
  const drag::drag_constants football{0.43, 0.0057};
  const drag::launch_state s(drag::launch_values(0.01, 45, 20));
  struct verlet_rows {
    std::string text = "         X         Y                  Xv                  Yv \n";
    bool add(const std::array<double, 4>& row) {
      static const int widths[4] = {10, 10, 20, 20};
      text += printf_row(row, widths);
      return true;
    }
  } verlet;
  drag::run_two_trajectories(s, football, verlet);
  struct compare_rows {
    drag::four_trajectory_row row;
    drag::step_count k = 0;
    std::string text;
    bool add(const drag::integrated_row& r) {
      static const int widths[8] = {20, 20, 20, 20, 20, 20, 20, 20};
      text += printf_row(row(r, k++), widths);
      return true;
    }
  } compare{{drag::linear_drag_exact(s, football)},
            0,
            "                  Xb                  Yb                  Xt                  Yt"
            "                  Xv                  Yv                 Xv2                 Yv2 \n"};
  drag::run_four_trajectories(s, football, compare);
  scratch_directory directory;
  for (const char* program : {"verlet", "compare"}) {
    const run_result r =
        tables(directory, {program, "--drag", "0.0057", "--mass", "0.43", "20", "45", "0.01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(directory / "Zapis.txt") ==
                (std::string(program) == "verlet" ? verlet.text : compare.text))
        << program;
  }
  // The drag shows: drag-verlet lands some rows before the tables' own body.
  EXPECT_LT(verlet.text.size(),
            static_cast<double>(program_table(DRAG_VERLET_PROGRAM, "20 45 0.01\n").size()) * 0.95);
}

TEST(Refusals, SayWhatIsWrongAndWriteNothing) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"verlet"}, "give the launch speed Vo in m/s, the angle in degrees and the time step"},
      {{"verlet", "10", "45"}, "give the launch speed Vo"},
      {{"verlet", "10,5", "45", "0.1"}, "the launch speed '10,5' is not a number"},
      {{"compare", "10", "45°", "0.1"}, "the angle '45°' is not a number"},
      {{"verlet", "10", "45", "0.1", "abc"}, "the step 'abc' is not a number"},
      {{"verlet", "10", "45", "1e-400"}, "the step '1e-400' is not a number"},
      {{"verlet", "10", "45", "1e999"}, "the step '1e999' is not a number"},
      // Each option named as it was typed, its value with it.
      {{"verlet", "--drag", "0", "10", "45", "0.1"},
       "drag-tables: --drag 0: give the drag coefficient"},
      {{"compare", "--mass=-1", "10", "45", "0.1"}, "drag-tables: --mass=-1: give the body's mass"},
      {{"verlet", "--drag=abc", "10", "45", "0.1"}, "drag-tables: --drag=abc: give the drag"},
      {{"figures", "--step=0", "x.txt"}, "drag-tables: --step=0: give the table's time step"},
      {{"study", "--mass=x", "10", "45"}, "drag-tables: --mass=x: give the body's mass"},
      {{"study", "--model", "cubic", "10", "45"}, "drag-tables: --model cubic: say linear or"},
      {{"--lang=de", "verlet", "10", "45", "0.1"}, "drag-tables: --lang=de: say en or ru"},
      {{"verlet", "--frob", "10", "45", "0.1"}, "unknown option --frob"},
      // -o=FILE is getopt's file "=FILE": refused, with what to say instead.
      {{"verlet", "-o=x.txt", "10", "45", "0.1"},
       "drag-tables: -o=x.txt: -o takes its file as -o FILE or -oFILE, so this would name the file "
       "'=x.txt'; say -o x.txt or --output=x.txt"},
      // An option given twice is refused, not the last one taken.
      {{"verlet", "--drag", "0.01", "--drag", "0.02", "10", "45", "0.1"},
       "drag-tables: --drag is given twice: give it once"},
      {{"compare", "--mass=1", "--mass", "2", "10", "45", "0.1"},
       "drag-tables: --mass is given twice: give it once"},
      {{"verlet", "-o", "a.txt", "--output=b.txt", "10", "45", "0.1"},
       "drag-tables: -o and --output are the same option: give it once"},
      {{"figures", "--tsv", "--tsv"}, "drag-tables: --tsv is given twice"},
      {{"plot", "--title", "a", "--title", "b"}, "drag-tables: --title is given twice"},
      {{"study", "--drag", "0.01", "--drag=0.02", "10", "45"},
       "drag-tables: --drag is given twice"},
      {{"study", "--tsv", "--tsv", "10", "45"}, "drag-tables: --tsv is given twice"},
      {{"verlet", "10", "45", "0.1", "-o"}, "-o needs a value"},
      {{"verlet", "10", "45", "0.1", "--output"}, "--output needs a value"},
      {{"figures", "-o", "x.txt"}, "unknown option -o (see --help)"},
      {{"study", "-ox.png", "10", "45"}, "unknown option -ox.png (see --help)"},
      {{"plot", "--frob=1"}, "unknown option --frob (see --help)"},
      {{"figures", "--tsv=1"}, "--tsv takes no value"},
      // A missing command is a usage error: the usage, on standard error.
      {{}, "Usage: drag-tables COMMAND"},
      {{"--lang", "en"}, "Usage: drag-tables COMMAND"},
      {{"verlet", "-o", "-", "10", "45", "0.1"},
       "-o -: a table goes to a file, not to standard output"},
      {{"verlet", "10", "45", "0.1", "0.05", "0.1"}, "the step 0.1 is given twice"},
      {{"compare", "10", "45", "0.1", "1E-1"}, "the steps 0.1 and 1E-1 are the same step"},
      // Of several tables, a name refused later is refused before the first
      // table is written: here one too long for any system.
      {{"verlet", "10", "45", "0.1", "0.05" + std::string(300, '0')},
       "drag-tables: cannot create the table's file Zapis-0.0500"},
      {{"compare", "-o", "folder/none/x.txt", "10", "45", "0.1", "0.05"},
       "drag-tables: cannot create the table's file folder/none/x-0.1.txt"},
      // And so is a launch refused later: a zero step, a table that never
      // ends, one no disk holds.
      {{"compare", "10", "45", "0.1", "0"}, "drag-tables: the step is zero, and the table would"},
      {{"verlet", "10", "45", "0.1", "1e-19"}, "drag-tables: the step is so small that gravity"},
      {{"compare", "10", "45", "0.1", "1e-19"}, "drag-tables: the table would take more than"},
      {{"compare", "10", "45", "0.1", "1e-12"}, "drag-tables: the table would take 212.7 TB"},
      {{"compare", "10", "45", "0"},
       "drag-tables: the step is zero, and the table would never end"},
      {{"compare", "-o", "folder", "10", "45", "0.1"},
       "drag-tables: cannot create the table's file folder: it is a directory"},
      {{"compare", "-o", "folder/", "10", "45", "0.1"},
       "drag-tables: cannot create the table's file folder/: it is a directory"},
      // A name ending in / where there is no such folder: that is the reason.
      {{"verlet", "-o", "none/", "10", "45", "0.1"},
       "drag-tables: cannot create the table's file none/: no such directory"},
      {{"--lang", "ru", "verlet", "-o", "none/", "10", "45", "0.1"},
       "drag-tables: не удалось создать файл таблицы none/: нет такого каталога"},
      // The name put into the message as it is, whatever marks it holds.
      {{"compare", "-o", "<reason><name>/x.txt", "10", "45", "0.1"},
       "drag-tables: cannot create the table's file <reason><name>/x.txt: no such directory"},
      {{"frob"}, "unknown command frob"},
      {{"--lang", "de", "verlet", "10", "45", "0.1"}, "--lang de: say en or ru"},
      {{"figures", "--step", "0", "x.txt"}, "--step 0: give the table's time step"},
      {{"figures", "none.txt"}, "no table none.txt"},
      {{"study", "10", "0"}, "never leaves the ground"},
      {{"plot", "-o", "x.jpg"}, "-o x.jpg: name the picture FILE.png, FILE.svg or FILE.pdf"},
      {{"--lang", "ru", "plot", "--data", "folder"},
       "не удалось создать folder: это каталог"},  // the reason in Russian, not as '?'s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    scratch_directory directory;
    std::filesystem::create_directory(directory / "folder");
    const run_result r = tables(directory, c.arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // A pipe gets the code page 1251 bytes, the user's typing included.
    EXPECT_NE(r.err.find(cp1251(c.says)), std::string::npos) << r.err;
    EXPECT_EQ(directory.listing(), "folder");
  }
}

TEST(Languages, TheLocalesOrTheOneAskedFor) {
  const struct {
    std::vector<std::string> environment;
    std::vector<std::string> lang;
    bool russian;
    const char* why;
  } cases[] = {
      {{"LANG=C"}, {}, false, "the C locale"},
      {{"LANG=ru_RU.UTF-8"}, {}, true, "a Russian locale"},
      {{"LANG=ru_RU.CP1251"}, {}, true, "a Russian locale of the code page"},
      {{"LANG=en_US.UTF-8", "LC_ALL=ru_RU.UTF-8"}, {}, true, "LC_ALL over LANG"},
      {{"LANG=ru_RU.UTF-8", "LC_MESSAGES=en_GB.UTF-8"}, {}, false, "LC_MESSAGES over LANG"},
      {{"LANG=en_US.UTF-8", "LANGUAGE=ru:en"}, {}, true, "LANGUAGE's list first"},
      {{"LANG=C", "LANGUAGE=ru"}, {}, false, "LANGUAGE does not count under the C locale"},
      {{"LANG=en_US.UTF-8"}, {"--lang", "ru"}, true, "--lang over the locale"},
      {{"LANG=ru_RU.UTF-8"}, {"--lang=en"}, false, "--lang over the locale"},
      {{"LANG=C.UTF-8"}, {"--lang", "ru"}, true, "a UTF-8 locale every system has"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    scratch_directory directory;
    std::vector<std::string> arguments = c.lang;
    for (const char* a : {"compare", "10", "45", "0"}) arguments.push_back(a);
    run_options options;
    options.arguments = arguments;
    options.environment = testing_support::locale_environment(c.environment);
    for (const char* unset : {"LC_MESSAGES=", "LANGUAGE="}) {
      const std::string name = std::string(unset).substr(0, std::string(unset).find('='));
      bool given = false;
      for (const std::string& e : c.environment) given = given || e.rfind(name + "=", 0) == 0;
      if (!given) options.environment.push_back(unset);
    }
    const run_result r = run_program(DRAG_TABLES_PROGRAM, directory.path(), "", options);
    EXPECT_EQ(r.status, 1);
    // A pipe gets the texts in the locale's encoding, as a terminal would:
    // UTF-8 where the locale's character set is UTF-8 (and the system has
    // the locale), else the code page 1251 bytes the programs write.
    // The programs' refusal, said as the companion says everything.
    const std::string russian =
        "drag-tables: шаг равен нулю, и таблица никогда не закончится. Задайте шаг больше нуля\n";
    EXPECT_EQ(r.err, !c.russian ? "drag-tables: the step is zero, and the table would "
                                  "never end. Give a step greater than zero\n"
                     : utf8_locale(c.environment) ? russian
                                                  : cp1251(russian));
  }
}

TEST(Help, EveryCommandHasItsHelpAndTheVersion) {
  scratch_directory directory;
  for (const char* command : {"", "verlet", "compare", "figures", "plot", "study"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> help{"--help"}, version{"--version"};
    if (*command != '\0') {
      help.insert(help.begin(), command);
      version.insert(version.begin(), command);
    }
    const run_result h = tables(directory, help);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out.rfind(std::string("Usage: drag-tables ") + (*command ? command : "COMMAND"), 0),
              0u)
        << h.out;
    EXPECT_EQ(h.err, "");
    const run_result ru = tables(directory, help, {"LANG=ru_RU.UTF-8"});
    EXPECT_EQ(ru.out.rfind(cp1251("Использование: drag-tables"), 0), 0u);
    // Every character of the texts has its byte in code page 1251: none
    // is written as the '?' of one that has not.
    EXPECT_EQ(h.out.find('?'), std::string::npos) << h.out;
    EXPECT_EQ(ru.out.find('?'), std::string::npos) << ru.out;
    // Every line of the help in 79 columns, in either language (UTF-8,
    // one column a character).
    for (const char* lang : {"en", "ru"}) {
      std::vector<std::string> asked = help;
      asked.insert(asked.begin(), {"--lang", lang});
      const run_result u = tables(directory, asked, {"LANG=C.UTF-8"});
      std::istringstream lines(u.out);
      for (std::string line; std::getline(lines, line);) {
        std::size_t columns = 0;
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(columns, 79u) << lang << ": " << line;
      }
    }
    const run_result v = tables(directory, version);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("drag-tables ", 0), 0u);
    EXPECT_EQ(v.out.back(), '\n');
  }
  EXPECT_EQ(directory.listing(), "");
}

// A table written by hand: the vacuum x = 4t, y = 9.8t − 4.9t², at steps
// of 0.25 s, and the Verlet recurrence with no drag at all, whose start one
// launch-velocity step behind makes it the parabola Y = 2.14375·k −
// 0.30625·k², X = k, in samples k. Every value is exact in six digits, and
// the table ends, as drag-verlet's do, at the last row before the Verlet
// height goes below 0 (its row 7 is 0 itself). Its figures are known
// exactly; read with a drag far below what its digits show (1e-12), as
// none is allowed.
const char* const exact_table =
    "         X         Y                  Xv                  Yv \n"
    "         0         0                   0                   0 \n"
    "         1   2.14375                   1              1.8375 \n"
    "         2     3.675                   2              3.0625 \n"
    "         3   4.59375                   3               3.675 \n"
    "         4       4.9                   4               3.675 \n"
    "         5   4.59375                   5              3.0625 \n"
    "         6     3.675                   6              1.8375 \n"
    "         7   2.14375                   7                   0 \n";

// figure -> (value, uncertainty) from figures --tsv, for one trajectory.
std::map<std::string, std::pair<double, double>> tsv_figures(const std::string& out,
                                                             const std::string& trajectory) {
  std::map<std::string, std::pair<double, double>> found;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
    if (f.size() == 6 && f[2] == trajectory && f[4] != "-")
      found[f[3]] = {std::strtod(f[4].c_str(), nullptr), std::strtod(f[5].c_str(), nullptr)};
  }
  return found;
}

TEST(Figures, OfATableWrittenByHandAreItsExactFlights) {
  scratch_directory directory;
  write_file(directory / "exact.txt", exact_table);
  const run_result r = tables(directory, {"figures", "--drag", "1e-12", "--tsv", "exact.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const double speed = std::hypot(4.0, 9.8), angle = std::atan2(9.8, 4.0) * 45 / std::atan(1.0);
  // The Verlet parabola lands at sample 7 with 2.14375 − 2·0.30625·7 per
  // sample down, 8.575 m/s.
  const double verlet_speed = std::hypot(4.0, 8.575),
               verlet_angle = std::atan2(8.575, 4.0) * 45 / std::atan(1.0);
  const struct {
    const char* trajectory;
    const char* figure;
    double exact;
  } cases[] = {
      {"table", "step", 0.25},
      {"table", "launch_speed", speed},
      {"table", "launch_angle", std::atan2(9.8, 4.0) * 180 / 3.14159},
      {"vacuum", "peak_height", 4.9},
      {"vacuum", "peak_x", 4},
      {"vacuum", "peak_time", 1},
      {"vacuum", "range", 8},
      {"vacuum", "flight_time", 2},
      {"vacuum", "landing_speed", speed},
      {"vacuum", "landing_angle", angle},
      {"quadratic-verlet", "peak_height", 3.7515625},
      {"quadratic-verlet", "peak_x", 3.5},
      {"quadratic-verlet", "peak_time", 0.875},
      {"quadratic-verlet", "range", 7},
      {"quadratic-verlet", "flight_time", 1.75},
      {"quadratic-verlet", "landing_speed", verlet_speed},
      {"quadratic-verlet", "landing_angle", verlet_angle},
  };
  for (const char* lang : {"en", "ru"}) {
    const run_result report =
        tables(directory, {"--lang", lang, "figures", "--drag", "1e-12", "exact.txt"});
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.out.find('?'), std::string::npos) << "a character code page 1251 has not";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trajectory << " " << c.figure);
    const auto figures = tsv_figures(r.out, c.trajectory);
    ASSERT_EQ(figures.count(c.figure), 1u) << r.out;
    const auto [value, uncertainty] = figures.at(c.figure);
    EXPECT_LE(std::fabs(value - c.exact), uncertainty);
    // Six digits of every value fix the figures to a few millionths.
    EXPECT_LE(uncertainty, 1e-4 * std::fabs(c.exact));
  }
  // Windows line ends are the same table.
  std::string windows;
  for (const char ch : std::string(exact_table))
    windows += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  write_file(directory / "exact-windows.txt", windows);
  const run_result w =
      tables(directory, {"figures", "--drag", "1e-12", "--tsv", "exact-windows.txt"});
  ASSERT_EQ(w.status, 0) << w.err;
  std::string same = w.out;
  for (std::size_t at; (at = same.find("exact-windows.txt")) != std::string::npos;)
    same.replace(at, 17, "exact.txt");
  EXPECT_EQ(same, r.out);
}

// The n/m a refusal says the table shows ("show n/m = V ± U"), and the
// --drag it gives as advice, if any.
struct shown_drag {
  bool found = false;
  double value = 0, uncertainty = 0;
  std::string advice;  // the --drag value advised with --mass 1
};

shown_drag drag_shown(const std::string& err) {
  shown_drag d;
  const std::string shows = "show n/m = ", plus_minus = cp1251("±");
  const std::size_t at = err.find(shows);
  if (at == std::string::npos) return d;
  const char* text = err.c_str() + at + shows.size();
  char* end = nullptr;
  d.value = std::strtod(text, &end);
  const std::size_t u = err.find(plus_minus, static_cast<std::size_t>(end - err.c_str()));
  if (u == std::string::npos) return d;
  d.uncertainty = std::strtod(err.c_str() + u + plus_minus.size(), nullptr);
  d.found = true;
  const std::size_t advice = err.find("so --drag ");
  if (advice != std::string::npos) {
    const std::size_t from = advice + 10;
    d.advice = err.substr(from, err.find(' ', from) - from);
  }
  return d;
}

TEST(Figures, TheDragIsTheTablesOrRefused) {
  scratch_directory directory;
  const std::vector<std::vector<std::string>> made = {
      {"verlet", "-o", "lesson.txt", "10", "45", "0.01"},
      {"verlet", "-o", "cannon.txt", "300", "45", "0.001"},
      {"verlet", "--drag", "0.0057", "--mass", "0.43", "-o", "football.txt", "20", "45", "0.001"},
      {"compare", "--drag", "0.0057", "--mass", "0.43", "-o", "football-compare.txt", "30", "60",
       "0.001"},
      {"compare", "-o", "compare.txt", "300", "45", "0.01"},
  };
  for (const auto& arguments : made) ASSERT_EQ(tables(directory, arguments).status, 0);
  write_file(directory / "exact.txt", exact_table);
  // The drag columns a copy of the vacuum's: no drag, and not even the
  // Verlet start, can make them.
  std::string copied;
  {
    std::istringstream rows(exact_table);
    std::string row;
    while (std::getline(rows, row))
      copied += row.substr(0, 20) +
                (copied.empty() ? row.substr(20)
                                : std::string(10, ' ') + row.substr(0, 10) + std::string(10, ' ') +
                                      row.substr(10, 10) + " ") +
                "\n";
  }
  write_file(directory / "copied.txt", copied);
  const double football = 0.0057 / 0.43, programs = 0.00001;
  const struct {
    const char* table;
    std::vector<std::string> flags;
    bool refused;
    double shown;  // the n/m the table was made with, which the refusal must cover
    const char* says;
    const char* why;
  } cases[] = {
      {"lesson.txt", {}, false, 0, "", "the programs' drag, not given"},
      {"lesson.txt",
       {"--drag", "0.00001", "--mass", "1"},
       false,
       0,
       "",
       "the programs' drag, given"},
      {"cannon.txt", {}, false, 0, "", "a drag of a tenth of the weight"},
      {"cannon.txt",
       {"--drag", "0.0057", "--mass", "0.43"},
       true,
       programs,
       "That is the programs' own drag: leave out --drag and --mass",
       "a football's drag given for the programs' table"},
      {"lesson.txt",
       {"--drag", "0.00002"},
       true,
       programs,
       "That is the programs' own drag",
       "twice the programs' drag, which 10 m/s at a step of 0.01 s shows"},
      {"football.txt",
       {},
       true,
       football,
       "football.txt was made with another drag: its drag columns show n/m = 0.01325",
       "a football's table read without the flags"},
      {"football.txt",
       {"--drag", "0.0057", "--mass", "0.5"},
       true,
       football,
       "not the 0.0114 of n = 0.0057 and m = 0.5 kg",
       "a football's table with the wrong mass"},
      {"football.txt", {"--drag", "0.0057", "--mass", "0.43"}, false, 0, "", "its own flags"},
      {"football-compare.txt",
       {"--drag", "0.0057", "--mass", "0.43"},
       false,
       0,
       "",
       "both drag laws, its own flags"},
      {"football-compare.txt",
       {"--drag", "0.006", "--mass", "0.43"},
       true,
       football,
       "football-compare.txt was made with another drag",
       "drag-compare's linear and quadratic drag with a wrong drag"},
      {"compare.txt",
       {"--drag", "0.0057", "--mass", "0.43"},
       true,
       programs,
       "That is the programs' own drag",
       "drag-compare's table with a football's drag given"},
      {"exact.txt", {}, true, 0, "show n/m = ", "a table with no drag at all"},
      {"copied.txt",
       {},
       true,
       -1,
       "the drag columns of copied.txt are those of no one drag and mass",
       "drag columns no drag makes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << " (" << c.why << ")");
    std::vector<std::string> arguments = {"figures"};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    arguments.push_back(c.table);
    const run_result r = tables(directory, arguments);
    EXPECT_EQ(r.status, c.refused ? 1 : 0) << r.err;
    if (!c.refused) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(cp1251(c.says)), std::string::npos) << r.err;
    const shown_drag d = drag_shown(r.err);
    if (c.shown < 0) {
      EXPECT_FALSE(d.found) << r.err;
      continue;
    }
    ASSERT_TRUE(d.found) << r.err;
    EXPECT_LE(std::fabs(d.value - c.shown), d.uncertainty) << r.err;
    // What the table shows, said as the advice says (or the flags left
    // out), is taken.
    if (c.shown > 0) {
      std::vector<std::string> advised = {"figures"};
      if (!d.advice.empty()) advised.insert(advised.end(), {"--drag", d.advice, "--mass", "1"});
      advised.push_back(c.table);
      const run_result again = tables(directory, advised);
      EXPECT_EQ(again.status, 0) << again.err;
    }
  }
}

TEST(Figures, TheStepIsTheTablesOrRefused) {
  scratch_directory directory;
  write_file(directory / "exact.txt", exact_table);
  std::string changed = exact_table;
  // One row's height 0.4% off: its fit leaves it far more than the
  // printing and the fit's own uncertainty can.
  changed.replace(changed.find("4.59375"), 7, "4.61   ");
  write_file(directory / "changed.txt", changed);
  write_file(directory / "cut.txt",
             std::string(exact_table).substr(0, std::string(exact_table).size() - 12));
  std::string unstable = exact_table;
  // Row 5's Verlet height overflowed, as an unstable integration's does.
  unstable.replace(unstable.find("3.0625 \n         6"), 6, "  -inf");
  write_file(directory / "unstable.txt", unstable);
  std::string word = exact_table;
  word.replace(word.find("         3   4.59375"), 10, "     three");
  write_file(directory / "word.txt", word);
  write_file(directory / "header.txt",
             "         X         Y                  Xv                  Yv \n");
  write_file(directory / "other.txt", "x y\n1 2\n");
  {
    const run_result compare = run_program(DRAG_COMPARE_PROGRAM, directory.path(), "10 0 0.1\n");
    ASSERT_EQ(compare.status, 0);
    std::filesystem::rename(directory / "Zapis.txt", directory / "flat.txt");
  }
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* says;
  } cases[] = {
      {{"figures", "--drag", "1e-12", "--step", "0.25", "exact.txt"}, 0, ""},
      {{"figures", "--drag", "1e-12", "--step", "0.2500001", "exact.txt"},
       0,
       "within the step's uncertainty, 3e-7 s"},
      {{"figures", "--drag", "1e-12", "--step", "0.2501", "exact.txt"},
       1,
       "--step 0.2501 is not the step of exact.txt: its vacuum column gives 0.2500000 ± "},
      {{"figures", "changed.txt"}, 1, "the vacuum column of changed.txt is not the parabola"},
      {{"figures", "flat.txt"}, 1, "flat.txt has 2 rows, too few to read its step off"},
      {{"figures", "cut.txt"}, 1, "row 7 of cut.txt has 3 numbers, not 4: is the table cut short?"},
      {{"figures", "header.txt"}, 1, "header.txt has no rows below its header"},
      {{"figures", "unstable.txt"}, 1, "row 5 of unstable.txt holds inf or nan"},
      {{"figures", "word.txt"}, 1, "row 3 of word.txt holds a word that is not a number"},
      {{"figures", "--drag", "1e-12", "exact.txt", "other.txt"},
       1,
       "other.txt is not a drag-verlet or drag-compare table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[c.arguments.size() - 2] + " " + c.arguments.back());
    const run_result r = tables(directory, c.arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("exact.txt: a drag-verlet table of 8 rows"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(cp1251(c.says)), std::string::npos) << r.err;
    }
  }
}

// A drag that takes over half the speed in the first step, at a step of an
// eighth of a second: drag-verlet's table has 5 rows, the peak on the
// second and the landing past the last. No fit of so few rows bends as
// sharply as they do, and the figures are refused in words, in either
// language, and in --tsv, rather than printed or said to be not reached.
TEST(Figures, RowsTooCoarseForAFigureRefuseItInWords) {
  scratch_directory directory;
  const std::vector<std::string> body = {"--drag", "0.1", "--mass", "0.65"};
  std::vector<std::string> make = {"verlet"};
  make.insert(make.end(), body.begin(), body.end());
  make.insert(make.end(), {"34.33", "52.69", "0.126"});
  ASSERT_EQ(tables(directory, make).status, 0);
  std::vector<std::string> read = {"figures"};
  read.insert(read.end(), body.begin(), body.end());
  const struct {
    std::vector<std::string> lang;
    const char* cell;
    const char* note;
  } languages[] = {
      {{}, "rows too coarse", "rows too coarse: near that point the rows lie too far apart"},
      {{"--lang", "ru"}, "шаг крупен", "шаг крупен: около этой точки строки таблицы стоят"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.cell);
    std::vector<std::string> arguments = l.lang;
    arguments.insert(arguments.end(), read.begin(), read.end());
    const run_result r = tables(directory, arguments);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::map<std::string, std::string> verlet_cell;  // the row's words -> the Verlet cell
    for (std::string line; std::getline(lines, line);) {
      const std::size_t cell = line.find(cp1251(l.cell));
      if (cell != std::string::npos && cell > 0) verlet_cell[line.substr(0, 12)] = l.cell;
    }
    EXPECT_GE(verlet_cell.size(), 4u) << r.out;  // the peak's three and the landing's
    EXPECT_NE(r.out.find(cp1251(l.note)), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(cp1251(l.lang.empty() ? "not reached" : "не достигнута")),
              std::string::npos)
        << r.out;
  }
  std::vector<std::string> tsv = read;
  tsv.push_back("--tsv");
  const run_result r = tables(directory, tsv);
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* figure : {"peak_time", "range", "flight_time", "landing_angle"})
    EXPECT_NE(r.out.find(std::string("quadratic-verlet\t") + figure + "\ttoo-coarse\t-\n"),
              std::string::npos)
        << figure << "\n"
        << r.out;
  // The true motion is computed, not read off the rows.
  EXPECT_EQ(r.out.find("quadratic-true\tpeak_time\ttoo-coarse"), std::string::npos);
}

// A table that can be read only once (a pipe, a FIFO, standard input) is
// copied into a temporary file and read as a file is, to the same figures
// and points; the copy leaves nothing in the temporary folder however the
// run ends, and a copy that cannot be made is said.
TEST(Tables, ReadOnlyOnceAreCopiedAndLeaveNothing) {
  scratch_directory directory;
  ASSERT_EQ(tables(directory, {"verlet", "-o", "lesson.txt", "10", "45", "0.01"}).status, 0);
  ASSERT_EQ(tables(directory, {"compare", "-o", "compare.txt", "300", "45", "0.1"}).status, 0);
  const std::filesystem::path temporary = directory / "temporary";
  std::filesystem::create_directory(temporary);
  const std::string figures = tables(directory, {"figures", "--tsv", "lesson.txt"}).out;
  ASSERT_FALSE(figures.empty());
  ASSERT_EQ(tables(directory, {"plot", "--data", "file.dat", "compare.txt"}).status, 0);
  const std::string points = read_file(directory / "file.dat");
  auto renamed = [](std::string text, const std::string& name) {
    for (std::size_t at; (at = text.find("lesson.txt")) != std::string::npos;)
      text.replace(at, 10, name);
    return text;
  };
  const std::string shell_program = "/bin/sh";
  const std::string program = DRAG_TABLES_PROGRAM;
  const std::vector<std::string> unnamed_refused = {"LD_PRELOAD=" DRAG_NO_UNNAMED_FILES,
                                                    "ASAN_OPTIONS=verify_asan_link_order=0"};
  const struct {
    std::string command;
    std::vector<std::string> environment;
    int status;
    std::string out;  // the output, where it is known
    const char* says;
    const char* why;
  } cases[] = {
      {"cat lesson.txt | \"$T\" figures --tsv -", {}, 0, renamed(figures, "-"), "", "a pipe"},
      {"cat lesson.txt | \"$T\" figures --tsv -", unnamed_refused, 0, renamed(figures, "-"), "",
       "a pipe, on a file system without unnamed files"},
      {"mkfifo fifo && { cat lesson.txt > fifo & } && \"$T\" figures --tsv fifo; s=$?; rm fifo; "
       "exit $s",
       {},
       0,
       renamed(figures, "fifo"),
       "",
       "a FIFO"},
      {"\"$T\" figures --tsv - < lesson.txt",
       {},
       0,
       renamed(figures, "-"),
       "",
       "a file on standard input, read where it is"},
      {"cat compare.txt | \"$T\" plot --data pipe.dat -",
       {},
       0,
       "pipe.dat\n",
       "",
       "plot's points of a pipe"},
      {"cat lesson.txt | \"$T\" figures - -",
       {},
       1,
       "",
       "- (standard input) is named more than once",
       "standard input twice"},
      {"cat lesson.txt | \"$T\" plot -",
       {},
       1,
       "",
       "a table on standard input has no name to give its picture: name it with -o",
       "no picture's name"},
      {"cat lesson.txt | TMPDIR=\"$PWD/none\" \"$T\" figures -",
       {},
       1,
       "",
       "/none, to read it again, failed: no such directory; write the table to a file",
       "no temporary folder"},
      {"cat compare.txt | (ulimit -f 8; \"$T\" figures -)",
       {},
       1,
       "",
       "to read it again, failed: the file is too large; write the table to a file and name that",
       "a file size limit below the table's: refused, not killed by SIGXFSZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    run_options options;
    options.arguments = {"-c", c.command};
    options.environment = testing_support::locale_environment(
        {"LANG=C", "LC_MESSAGES=", "LANGUAGE=", "T=" + program, "TMPDIR=" + temporary.string()});
    options.environment.insert(options.environment.end(), c.environment.begin(),
                               c.environment.end());
    const run_result r = run_program(shell_program, directory.path(), "", options);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.out.empty()) {
      EXPECT_EQ(r.out, c.out);
    }
    if (*c.says != '\0') {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_EQ(std::filesystem::directory_iterator(temporary), std::filesystem::directory_iterator())
        << "left in the temporary folder";
  }
  // The points of the pipe differ from the file's in the label line alone.
  std::string piped = read_file(directory / "pipe.dat");
  ASSERT_EQ(piped.rfind("# standard input: ", 0), 0u) << piped;
  piped.replace(0, std::string("# standard input").size(), "# compare.txt");
  EXPECT_EQ(piped, points);

  // Killed while it copies, with an unnamed file and with one named and
  // unlinked: nothing left.
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "killed, an unnamed copy" : "killed, a named copy unlinked");
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    run_options options;
    options.arguments = {"figures", "-"};
    options.environment = {"TMPDIR=" + temporary.string()};
    if (!unnamed)
      options.environment.insert(options.environment.end(), unnamed_refused.begin(),
                                 unnamed_refused.end());
    options.before_start = [&] {
      dup2(pipe_ends[0], 0);
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    };
    bool copying = false;
    options.while_running = [&](pid_t child, const std::filesystem::path&) {
      close(pipe_ends[0]);
      const std::string table = read_file(directory / "lesson.txt");
      ASSERT_EQ(write(pipe_ends[1], table.data(), table.size()),
                static_cast<ssize_t>(table.size()));
      // The copy is open in the temporary folder while the pipe stays open.
      for (int tries = 0; tries < 1000 && !copying; ++tries) {
        std::error_code ignored;
        for (const auto& fd : std::filesystem::directory_iterator(
                 "/proc/" + std::to_string(child) + "/fd", ignored)) {
          const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
          copying = copying || target.rfind(temporary.string() + "/", 0) == 0;
        }
        if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      kill(child, SIGKILL);
      close(pipe_ends[1]);
    };
    const run_result r = run_program(program, directory.path(), "", options);
    EXPECT_TRUE(copying) << "the copy was never seen open";
    EXPECT_EQ(r.signal_number, SIGKILL);
    EXPECT_EQ(std::filesystem::directory_iterator(temporary), std::filesystem::directory_iterator())
        << "left in the temporary folder";
  }
}

}  // namespace
