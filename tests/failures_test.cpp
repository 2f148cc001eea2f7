// What both programs do when they cannot go on: one line on standard error,
// status 1, and the table an earlier run left untouched, with no stray file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "program_fixture.h"

namespace {

using namespace program_fixture;

const std::string variants = DRAG_PROGRAM_VARIANTS;

const std::string expects_full_stop = ". Ожидается число, записанное через точку, например ";
const std::string unreadable_speed =
    cp1251("Ошибка: не удалось прочитать начальную скорость" + expects_full_stop + "10.5\n");
const std::string unreadable_angle =
    cp1251("Ошибка: не удалось прочитать угол" + expects_full_stop + "45\n");
const std::string unreadable_step =
    cp1251("Ошибка: не удалось прочитать шаг" + expects_full_stop + "0.01\n");

// A message with the hint for a decimal comma before its line end: what was
// typed, and what to type.
std::string with_comma_hint(const std::string& message, const std::string& typed,
                            const std::string& with_point) {
  return message.substr(0, message.size() - 1) + "; " + typed + cp1251(" не принято: введите ") +
         with_point + cp1251(", с точкой вместо запятой\n");
}

// A message with the hint that names a character that looks like none.
std::string with_hint(const std::string& message, const char* russian_hint) {
  return message.substr(0, message.size() - 1) + "; " + cp1251(russian_hint) + "\n";
}
const char* const no_break_space =
    "неразрывный пробел не принят: числа разделяются обычным пробелом, а цифры одного числа "
    "пишутся слитно";
const char* const byte_order_mark = "метка порядка байтов (BOM) принимается только в начале ввода";

// The input ended before the number: nothing was typed wrong.
std::string ended_before(const std::string& number) {
  return cp1251("Ошибка: ввод закончился, а " + number + "\n");
}

// Every way of typing 10, 45 and 0.1 that is accepted gives the same run.
TEST(Dialogue, NumbersThatEndAtWhiteSpaceAreAccepted) {
  scratch_directory directory;
  ASSERT_EQ(run_program(verlet, directory.path(), "10 45 0.1\n").status, 0);
  const std::string expected = read_file(directory / "Zapis.txt");
  const char* accepted[] = {
      "10\r\n45\r\n0.1\r\n",      // CR LF line ends
      "10\t45\t0.1",              // tabs, and the input ending right after the step
      "+10 45. .1\n",             // a sign, a bare trailing point, no digit before the point
      "1e1 4.5e1 1e-1\n",         // exponents
      "\n\n 10\n\n45 \f0.1\v\n",  // blank lines and other white space
      // A UTF-8 byte order mark first, as Notepad saves a file in UTF-8.
      "\xEF\xBB\xBF"
      "10\r\n45\r\n0.1\r\n",
  };
  for (const char* input : accepted) {
    SCOPED_TRACE(input);
    const auto result = run_program(verlet, directory.path(), input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, testing_support::prompts);
    EXPECT_EQ(read_file(directory / "Zapis.txt"), expected);
  }
}

// The prompts written before the read that failed: the first one, two or three.
std::string prompts_through(int count) {
  const std::string& all = testing_support::prompts;
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = all.find('=', end) + 1;
  return all.substr(0, end);
}

// Runs program in a directory holding an earlier table (`earlier`, or a
// short one), and checks that the earlier table is all that is left there
// afterwards.
testing_support::run_result run_beside_earlier_table(const std::string& program,
                                                     const std::string& input,
                                                     const run_options& options = {},
                                                     const std::string& earlier = earlier_table) {
  scratch_directory directory;
  write_file(directory / "Zapis.txt", earlier);
  auto result = run_program(program, directory.path(), input, options);
  EXPECT_EQ(read_file(directory / "Zapis.txt"), earlier);
  EXPECT_EQ(directory.listing(), "Zapis.txt");
  return result;
}

TEST(BadInput, StopsAtTheFirstNumberThatCannotBeRead) {
  const struct {
    const char* input;
    const std::string& message;
    int prompts_written;
    const char* what;
  } cases[] = {
      {"abc\n", unreadable_speed, 1, "text that is not a number"},
      {"", ended_before("начальная скорость не задана"), 1,
       "input ended at the first prompt (Ctrl-D)"},
      {"10\n", ended_before("угол не задан"), 2, "input ended at the second prompt"},
      {"10 45\n", ended_before("шаг не задан"), 3, "input ended at the third prompt"},
      {"10 abc 0.1\n", unreadable_angle, 2, "the angle is not a number"},
      {"1e999 45 0.1\n", unreadable_speed, 1, "a speed beyond the range of double"},
      {"10 45 -1e999\n", unreadable_step, 3, "a step beyond the range of double"},
      {"10 45 1e\n", unreadable_step, 3, "an exponent with no digits"},
      // A number followed by anything but white space is refused, where it
      // stands, rather than read in part.
      {"10,5 45 0.1\n", with_comma_hint(unreadable_speed, "10,5", "10.5"), 1,
       "a decimal comma in the speed"},
      {"10 45 0,1\n", with_comma_hint(unreadable_step, "0,1", "0.1"), 3,
       "a decimal comma in the step"},
      {"10 45,\n0.1\n", unreadable_angle, 2, "a comma after the angle, no digit after it"},
      {"10 45\xB0 0.1\n", unreadable_angle, 2, "a degree sign after the angle (code page 1251)"},
      {"10 45\xC2\xB0 0.1\n", unreadable_angle, 2, "a degree sign after the angle (UTF-8)"},
      {"0x10 45 0.1\n", unreadable_speed, 1, "a hexadecimal speed"},
      {"10m/s 45 0.1\n", unreadable_speed, 1, "a unit after the speed"},
      // Characters that look like none, named, as a text pasted from a
      // document may hold them.
      {"10\xC2\xA0"
       "45 0.1\n",
       with_hint(unreadable_speed, no_break_space), 1,
       "a no-break space (UTF-8) between the speed and the angle"},
      {"10 45\xA0"
       "0.1\n",
       with_hint(unreadable_angle, no_break_space), 2,
       "a no-break space (code page 1251) between the angle and the step"},
      {"10 45 \xC2\xA0"
       "0.1\n",
       with_hint(unreadable_step, no_break_space), 3, "a no-break space where the step starts"},
      {"10\xC2\xA0"
       "000 45 0.1\n",
       with_hint(unreadable_speed, no_break_space), 1,
       "a no-break space grouping digits, 10 000: not two numbers"},
      {"10 \xEF\xBB\xBF"
       "45 0.1\n",
       with_hint(unreadable_angle, byte_order_mark), 2, "a byte order mark inside the input"},
      {" \xEF\xBB\xBF"
       "10 45 0.1\n",
       with_hint(unreadable_speed, byte_order_mark), 1,
       "a byte order mark after a blank, not the input's first bytes"},
      {"\xEF\xBB"
       "10 45 0.1\n",
       unreadable_speed, 1, "two bytes of a byte order mark alone"},
      {"\xEF\xBB\xBF", ended_before("начальная скорость не задана"), 1,
       "nothing but a byte order mark"},
      {"10\xC2"
       "45 0.1\n",
       unreadable_speed, 1, "a byte of UTF-8 that starts no space"},
  };
  for (const std::string& program : {verlet, compare}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(program + ": " + c.what);
      const auto result = run_beside_earlier_table(program, c.input);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, c.message);
      EXPECT_EQ(result.out, prompts_through(c.prompts_written));
    }
  }
}

TEST(ZeroStep, IsRefusedByTheFourTrajectoryTable) {
  const std::string message =
      cp1251("Ошибка: шаг равен нулю, и таблица никогда не закончится. Задайте шаг больше нуля\n");
  for (const char* input : {"10 45 0\n", "10 45 -0\n", "10 45 0.0e5\n"}) {
    SCOPED_TRACE(input);
    const auto result = run_beside_earlier_table(compare, input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(result.out, testing_support::prompts);
  }
}

// drag-compare knows before the first row how large its table will be: one
// that no disk could hold is refused at once, not written until the disk
// is full (drag-verlet's lower bound: room_test).
TEST(TableSize, ATableLargerThanTheDiskIsRefusedBeforeItStarts) {
  const struct {
    const std::string& program;
    const char* input;
    const char* size;
  } cases[] = {
      {compare, "1e6 45 1e-12\n", "20763.7 ПБ"},           // 1.44e17 rows of 162 bytes
      {compare, "10 45 1e-300\n", "больше 1327104.0 ПБ"},  // past the step counter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.input);
    const auto result = run_beside_earlier_table(c.program, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, testing_support::prompts);
    const std::string start =
        cp1251(std::string("Ошибка: таблица займёт ") + c.size + ", а на диске свободно ");
    EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line";
  }
}

// Reads what comes through the FIFO `fifo` while `child` runs, without
// waiting for it to open the FIFO (it may never): all of it, once the child
// has ended.
std::string drain_fifo(pid_t child, const fs::path& fifo) {
  const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::string through;
  char bytes[1 << 16];
  for (bool ended = false;;) {
    const ssize_t got = read(in, bytes, sizeof bytes);
    if (got > 0) {
      through.append(bytes, static_cast<std::size_t>(got));
      continue;
    }
    if (ended) break;
    // Once it is a zombie, nothing more comes.
    std::string stat = read_file("/proc/" + std::to_string(child) + "/stat");
    ended = stat.empty() || stat.find(") Z ") != std::string::npos;
    if (!ended) usleep(1000);
  }
  close(in);
  return through;
}

// A run with a FIFO for Zapis.txt that the test reads meanwhile: what came
// through it, and the run.
struct streamed_run {
  testing_support::run_result result;
  std::string through;
};

streamed_run run_into_fifo(const std::string& program, const std::string& input,
                           const std::vector<std::string>& arguments = {}) {
  scratch_directory directory;
  EXPECT_EQ(mkfifo((directory / "Zapis.txt").c_str(), 0666), 0);
  streamed_run run;
  run_options options;
  options.arguments = arguments;
  options.while_running = [&run](pid_t child, const fs::path& where) {
    run.through = drain_fifo(child, where / "Zapis.txt");
  };
  run.result = run_program(program, directory.path(), input, options);
  struct stat status {};
  EXPECT_EQ(lstat((directory / "Zapis.txt").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO stays";
  EXPECT_EQ(directory.listing(), "Zapis.txt");
  return run;
}

const std::string never_ends = cp1251(
    "Ошибка: шаг так мал, что при округлении высоты пропадает сила тяжести: тело не "
    "опустится, и таблица никогда не закончится. Задайте шаг побольше\n");
const std::string speed_overflows = cp1251(
    "Ошибка: скорость так велика, что в таблице получились бы бесконечности (inf) или "
    "неопределённости (nan). Задайте скорость поменьше\n");
const std::string step_overflows = cp1251(
    "Ошибка: шаг так велик, что в таблице получились бы бесконечности (inf) или "
    "неопределённости (nan). Задайте шаг поменьше\n");

// A table of more rows than the step counter counts, into a pipe, where no
// room says it cannot fit: it would run for ever all the same, and is
// refused before its first byte.
TEST(TableSize, ATablePastTheStepCounterIsRefusedWhereverItGoes) {
  const std::string too_many_rows = cp1251(
      "Ошибка: шаг так мал, что таблица никогда не закончится: в ней было бы больше "
      "9223372036854775807 строк. Задайте шаг побольше\n");
  for (const std::string& program : {compare, verlet}) {
    SCOPED_TRACE(program);
    const streamed_run fifo = run_into_fifo(program, "10 45 1e-300\n");
    EXPECT_EQ(fifo.result.status, 1);
    EXPECT_EQ(fifo.result.err, program == compare ? too_many_rows : never_ends);
    EXPECT_EQ(fifo.through, "") << "not a byte of the table";
  }
  // A countable table into a pipe is written: the first rows come.
  const streamed_run countable = run_into_fifo(compare, "10 45 0.1\n");
  EXPECT_EQ(countable.result.status, 0);
  EXPECT_EQ(std::count(countable.through.begin(), countable.through.end(), '\n'), 17);
}

// Steps at which the rounding of drag-verlet's heights takes gravity's term
// out of every step before the body turns, so that it climbs, or stays
// where it is, for good: refused before the table's first row, from the
// launch alone, wherever the table was to go.
TEST(Endless, ATableThatNeverEndsIsRefusedBeforeItsFirstRow) {
  const struct {
    const char* input;
    const char* why;
  } cases[] = {
      {"10 45 1e-9\n", "lost a few centimetres up"},
      {"10 45 3e-9\n", "twice the bound the size check went by, which let it through"},
      {"10 45 4.7e-9\n", "the last of the endless steps at 10 m/s and 45 degrees, to four digits"},
      {"10000 45 5e-7\n", "drag far above gravity at launch"},
      {"1e6 45 1e-12\n", "lost at once"},
      {"1e-300 45 1e-300\n", "heights that are -0 from the first step: -0 >= 0 holds"},
      {"10 0 1e-166\n",
       "flat: each step's -9.8e-332 rounds to -0 (it wrote until the disk was full)"},
      {"3e-324 90 3e-324\n", "the least subnormal speed and step"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + c.why);
    const auto result = run_beside_earlier_table(verlet, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, never_ends);
    EXPECT_EQ(result.out, testing_support::prompts);
  }
  const streamed_run fifo = run_into_fifo(verlet, "10 45 3e-9\n");
  EXPECT_EQ(fifo.result.status, 1);
  EXPECT_EQ(fifo.result.err, never_ends);
  EXPECT_EQ(fifo.through, "") << "not a byte of the table";
}

// Where the forecast cannot tell, the row loop's guard ends the run once it
// has come to climb without gravity: the same message and status, the
// earlier table whole, nothing else left. drag-verlet without its forecast
// stands in for such a launch: at 1e-12 the body loses gravity's term a
// micrometre up, some 10^5 rows in. Into a FIFO those rows have gone.
TEST(Endless, TheRowLoopsGuardEndsARunThatNeverEnds) {
  const std::vector<std::string> unforecast{"verlet-unforecast"};
  run_options options;
  options.arguments = unforecast;
  const auto result = run_beside_earlier_table(variants, "10 45 1e-12\n", options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, never_ends);
  const streamed_run fifo = run_into_fifo(variants, "10 45 1e-12\n", unforecast);
  EXPECT_EQ(fifo.result.status, 1);
  EXPECT_EQ(fifo.result.err, never_ends);
  // What the reader got before the end, if the writing got that far before
  // the row loop's refusal (on a busy machine it may not): the table's start.
  if (!fifo.through.empty()) {
    EXPECT_EQ(
        fifo.through.rfind("         X         Y                  Xv                  Yv \n", 0),
        0u);
  }
  // A table that ends is the program's own, forecast or not.
  for (const char* input : {"10 45 0.1\n", "10 45 1e-5\n", "10 45 0\n"}) {
    SCOPED_TRACE(input);
    scratch_directory with, without;
    ASSERT_EQ(run_program(verlet, with.path(), input).status, 0);
    ASSERT_EQ(run_program(variants, without.path(), input, options).status, 0);
    EXPECT_EQ(read_file(without / "Zapis.txt"), read_file(with / "Zapis.txt"));
  }
}

// A table some of whose numbers would be infinities or not-a-numbers is
// refused before its first row, with the message of the number to blame:
// the speed where its square overflows a double, the step otherwise. They
// used to be written, and the run called a success.
TEST(Overflow, ATableOfInfinitiesIsRefusedBeforeItsFirstRow) {
  const struct {
    const std::string& program;
    const char* input;
    const std::string& message;
    const char* why;
  } cases[] = {
      {compare, "1e308 45 1e301\n", speed_overflows, "233 MB of inf and -nan, with status 0"},
      {verlet, "1e308 45 1e308\n", speed_overflows, "both overflow"},
      {compare, "1e308 45 1e308\n", speed_overflows, "both overflow"},
      {verlet, "10 45 1.7976931348623157e308\n", step_overflows, "the largest double step"},
      {compare, "10 45 1.7976931348623157e308\n", step_overflows, "the largest double step"},
      {verlet, "1.7976931348623157e308 45 1e300\n", speed_overflows, "refused as 4.0 GB"},
      {compare, "1.7976931348623157e308 45 1e300\n", speed_overflows, "the largest speed"},
      {verlet, "1e100 45 1e250\n", step_overflows, "speed times step past the largest double"},
      {compare, "2e154 45 1\n", speed_overflows, "the first speed the integration forms"},
      {compare, "1.3e154 45 1e-3\n", step_overflows,
       "a square that fits, a drag that overflows the next speed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.input + c.why);
    const auto result = run_beside_earlier_table(c.program, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(result.out, testing_support::prompts);
  }
  const streamed_run fifo = run_into_fifo(compare, "1e308 45 1e301\n");
  EXPECT_EQ(fifo.result.err, speed_overflows);
  EXPECT_EQ(fifo.through, "");
  // Numbers that would overflow only where nothing is written: drag-verlet's
  // first step at such speeds falls below the ground, and its table is the
  // launch point alone.
  for (const char* input : {"2e154 45 1\n", "1e200 45 1e-10\n"}) {
    SCOPED_TRACE(input);
    scratch_directory directory;
    const auto result = run_program(verlet, directory.path(), input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(directory / "Zapis.txt"),
              "         X         Y                  Xv                  Yv \n"
              "         0         0                   0                   0 \n");
  }
}

// Numbers that overflow only after the first rows end the run once it
// sees them: a refusal, status 1, the earlier table whole. A drag that
// pushes the body on (n < 0) makes its speed overflow some 25 rows in.
TEST(Overflow, ARowThatOverflowsLaterEndsTheRunAsARefusal) {
  for (const char* variant : {"verlet-pushed", "compare-pushed"}) {
    SCOPED_TRACE(variant);
    run_options options;
    options.arguments = {variant};
    const auto result = run_beside_earlier_table(variants, "10 45 0.01\n", options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, step_overflows);
  }
}

TEST(TableFile, AWriteThatFailsPartWayKeepsTheEarlierTable) {
  // A file size limit makes the kernel refuse a write part-way through the
  // table, as a full disk does, whoever the user is (root included).
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    run_options limited;
    limited.file_size_limit = 100000;
    const auto result = run_beside_earlier_table(program, "10 45 1e-4\n", limited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              cp1251("Ошибка: не удалось записать таблицу в файл Zapis.txt: файл слишком велик\n"));
  }
}

// A table larger than the file size limit is refused before its first
// byte, with the message a write past the limit gives, beside a large
// earlier table; under the limit the run goes through. drag-compare knows
// its size exactly, drag-verlet its lower bound (88 MB and more at 1e-6).
TEST(TableFile, ATableLargerThanTheFileSizeLimitIsRefusedBeforeItStarts) {
  std::string large_earlier;
  for (int line = 0; large_earlier.size() < (24u << 20); ++line)
    large_earlier += "earlier row " + std::to_string(line) + "\n";
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    run_options limited;
    limited.file_size_limit = 20 << 20;
    const auto result = run_beside_earlier_table(program, "10 45 1e-6\n", limited, large_earlier);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              cp1251("Ошибка: не удалось записать таблицу в файл Zapis.txt: файл слишком велик\n"));
  }
  // 1e-5: 8,947,202 bytes (drag-verlet) and 23,378,220 (drag-compare).
  for (const auto& [program, bytes] : {std::pair{verlet, 8947202}, std::pair{compare, 23378220}}) {
    SCOPED_TRACE(program);
    scratch_directory directory;
    run_options limited;
    limited.file_size_limit = bytes;
    const auto result = run_program(program, directory.path(), "10 45 1e-5\n", limited);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::file_size(directory / "Zapis.txt"), static_cast<std::uintmax_t>(bytes));
  }
}

TEST(TableFile, ADirectoryThatCannotBeWrittenIsReported) {
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    scratch_directory directory;
    run_options gone;
    gone.remove_directory_first = true;
    const auto result = run_program(program, directory.path(), "10 45 0.1\n", gone);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              cp1251("Ошибка: не удалось создать файл таблицы Zapis.txt: нет такого каталога\n"));
  }
}

// What the system answers, said in Russian: each case makes Zapis.txt, and
// starts the program, so that the system refuses the table for one reason,
// before the first row or while the rows are written.
TEST(TableFile, TheSystemsReasonsAreSaidInRussian) {
  const std::string cannot_create = "Ошибка: не удалось создать файл таблицы Zapis.txt: ";
  const std::string cannot_write = "Ошибка: не удалось записать таблицу в файл Zapis.txt: ";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::function<void()> in_child;  // just before the program starts
    bool read_a_little;              // Zapis.txt is a FIFO: read a little of it, then close it
    std::string message;
  } cases[] = {
      {"/dev/tty with no terminal (the program in a session of its own): ENXIO",
       [](const fs::path& d) { ASSERT_EQ(symlink("/dev/tty", (d / "Zapis.txt").c_str()), 0); },
       [] { setsid(); }, false, cannot_create + "устройство недоступно"},
      {"a pipe whose reader has gone, SIGPIPE ignored: EPIPE",
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "Zapis.txt").c_str(), 0644), 0); },
       [] { signal(SIGPIPE, SIG_IGN); }, true,
       cannot_write + "программа, читавшая таблицу, закрыла канал"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    c.make(directory.path());
    run_options options;
    options.before_start = c.in_child;
    if (c.read_a_little)
      options.while_running = [](pid_t, const fs::path& where) {
        std::ifstream fifo(where / "Zapis.txt", std::ios::binary);
        char bytes[100];
        fifo.read(bytes, sizeof bytes);
      };
    // A table of 89 MB: all but the first blocks are written after the
    // reader has gone.
    const auto result = run_program(verlet, directory.path(), "10 45 1e-6\n", options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, cp1251(c.message + "\n"));
  }
}

// Sends SIGINT once the new table has grown past its first blocks. The
// table has no name while it is written, so what the program has written
// is what tells.
void interrupt_when_writing(pid_t child, const std::filesystem::path&, bool& sent) {
  for (int i = 0; i < 2000 && !sent; ++i) {
    sent = testing_support::bytes_written_by(child) > (4 << 20);
    if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(child, SIGINT);
}

// Ctrl-C while a long table is being written: the program ends by the
// signal, and neither the earlier table nor a partial one is lost or left.
TEST(TableFile, InterruptingARunKeepsTheEarlierTable) {
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    run_options interrupt;
    bool sent = false;
    interrupt.while_running = [&sent](pid_t child, const std::filesystem::path& directory) {
      interrupt_when_writing(child, directory, sent);
    };
    // Step 1e-7: a table of about a gigabyte, far from done when interrupted.
    const auto result = run_beside_earlier_table(program, "10 45 1e-7\n", interrupt);
    if (!sent && result.status == 1 &&
        result.err.find(cp1251("таблица займёт")) != std::string::npos)
      GTEST_SKIP() << "no room here for a table of a gigabyte or two: " << result.err;
    EXPECT_TRUE(sent) << "the table never grew";
    EXPECT_EQ(result.signal_number, SIGINT);
  }
}

// A program started with Ctrl-C ignored (a background job) keeps ignoring
// it and finishes its table.
TEST(TableFile, AnIgnoredInterruptStaysIgnored) {
  scratch_directory directory;
  write_file(directory / "Zapis.txt", earlier_table);
  run_options background;
  background.ignore_interrupt = true;
  bool sent = false;
  background.while_running = [&sent](pid_t child, const std::filesystem::path& where) {
    interrupt_when_writing(child, where, sent);
  };
  const auto result = run_program(verlet, directory.path(), "10 45 1e-6\n", background);
  EXPECT_TRUE(sent) << "the table never grew";
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(directory.listing(), "Zapis.txt");
  // 1443042 rows, 2531 of them with a Y as wide as its column and so a blank more
  EXPECT_EQ(std::filesystem::file_size(directory / "Zapis.txt"), 89471560u);
}

}  // namespace
