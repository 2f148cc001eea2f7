// Both programs end to end, run as a user runs them: bytes in on standard
// input, prompt bytes and table bytes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fly.h"
#include "functia.h"
#include "program_fixture.h"

namespace {

using namespace program_fixture;
using testing_support::prompts;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start + 1));
  EXPECT_EQ(start, text.size()) << "the file ends inside a line";
  return lines;
}

// A line of `layout` from the texts of its fields, each right-aligned in
// its column's width as printf aligns it, then a blank and a line feed.
template <std::size_t N>
std::string line_of(const drag::table_layout<N>& layout, const std::array<const char*, N>& fields) {
  std::string line;
  for (std::size_t i = 0; i < N; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%*s", layout.widths[i], fields[i]);
    line += text;
  }
  return line + " \n";
}
std::string two_line(const char* x, const char* y, const char* xv, const char* yv) {
  return line_of(drag::two_trajectory_layout, {x, y, xv, yv});
}
std::string four_line(const std::array<const char*, 8>& fields) {
  return line_of(drag::four_trajectory_layout, fields);
}

struct table_run {
  testing_support::run_result result;
  std::vector<std::string> lines;
};

table_run tabulate(const std::string& program, const std::string& input) {
  scratch_directory directory;
  table_run run{run_program(program, directory.path(), input), {}};
  EXPECT_EQ(directory.listing(), "Zapis.txt");
  run.lines = lines_of(read_file(directory / "Zapis.txt"));
  return run;
}

TEST(DragVerlet, WritesTheExampleTable) {
  const table_run run = tabulate(verlet, "10\n45\n0.1\n");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, prompts);
  EXPECT_EQ(run.result.err, "");
  ASSERT_EQ(run.lines.size(), 15u);  // the header and rows 0 to 13
  EXPECT_EQ(run.lines[0], line_of(drag::two_trajectory_layout, drag::two_trajectory_layout.labels));
  EXPECT_EQ(run.lines[1], two_line("0", "0", "0", "0"));
  EXPECT_EQ(run.lines[2], two_line("0.707107", "0.658106", "0.7071", "0.609099"));
  EXPECT_EQ(run.lines[8], two_line("4.94975", "2.54874", "4.94957", "2.2056"));
  EXPECT_EQ(run.lines[13], two_line("8.48529", "1.42928", "8.48482", "0.840998"));
  EXPECT_EQ(run.lines[14], two_line("9.19239", "0.911382", "9.19185", "0.274084"));
}

TEST(DragCompare, WritesTheExampleTable) {
  const table_run run = tabulate(compare, "10\n45\n0.1\n");
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.out, prompts);
  EXPECT_EQ(run.result.err, "");
  ASSERT_EQ(run.lines.size(), 17u);  // the header and rows 0 to 15
  EXPECT_EQ(run.lines[0], four_line(drag::four_trajectory_layout.labels));
  EXPECT_EQ(run.lines[0].size(), 162u);
  EXPECT_EQ(run.lines[1], four_line({"0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(run.lines[2],
            four_line({"0", "0", "0", "0", "0.7071", "0.609099", "0.707107", "0.609106"}));
  EXPECT_EQ(run.lines[4], four_line({"1.41421", "1.21821", "1.41421", "1.21821", "2.12128",
                                     "1.53328", "2.12132", "1.53331"}));
  EXPECT_EQ(run.lines[8], four_line({"4.24264", "2.47864", "4.24263", "2.47863", "4.94957",
                                     "2.2056", "4.94973", "2.20573"}));
  EXPECT_EQ(run.lines[16], four_line({"9.8995", "0.295488", "9.89943", "0.295464", "10.6059",
                                      "-1.15373", "10.6065", "-1.15344"}));
}

// Several numbers on one line are read in order; every prompt is still
// written, and the table is the same.
TEST(Dialogue, NumbersOnOneLineGiveTheSameRun) {
  for (const std::string& program : {verlet, compare}) {
    const table_run one_per_line = tabulate(program, "10\n45\n0.1\n");
    const table_run one_line = tabulate(program, "  10 45\t0.1");
    EXPECT_EQ(one_line.result.status, 0);
    EXPECT_EQ(one_line.result.out, prompts);
    EXPECT_EQ(one_line.lines, one_per_line.lines) << program;
  }
}

// The white-space-separated words of a line.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A word is one number when it reads back whole and "%.6g" writes it again.
bool is_one_number(const std::string& word) {
  char* end = nullptr;
  const double value = std::strtod(word.c_str(), &end);
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return *end == '\0' && word == text;
}

// Every row of every table splits on white space into its numbers, also
// where a value is as wide as its column or wider: such a field keeps a
// blank before it, except at the start of its line.
TEST(TableFile, EveryRowSplitsIntoItsNumbers) {
  const struct {
    const std::string& program;
    const char* input;
    std::size_t fields;
    std::size_t row;
    const char* row_start;
    const char* what;
  } cases[] = {
      {verlet, "10 30 0.001\n", 4, 2, " 0.0173205 0.00998039 ", "a Y of exactly ten characters"},
      {verlet, "10 45 1e-5\n", 4, 1, "7.07107e-05 7.07101e-05 ", "an X and a Y of eleven"},
      {verlet, "10 90 0.1\n", 4, 1, "1.32679e-06     0.951 ",
       "an X of eleven at the start of its line"},
      {compare, "10 45 1e-5\n", 8, 2, "         7.07107e-05         7.07101e-05", "20-wide fields"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const table_run run = tabulate(c.program, c.input);
    ASSERT_GT(run.lines.size(), c.row + 1);
    EXPECT_EQ(run.lines[c.row + 1].rfind(c.row_start, 0), 0u) << run.lines[c.row + 1];
    std::size_t bad_rows = 0;
    for (std::size_t i = 1; i < run.lines.size(); ++i) {
      const std::vector<std::string> words = words_of(run.lines[i]);
      const bool numbers = std::all_of(words.begin(), words.end(), is_one_number);
      if ((words.size() != c.fields || !numbers) && ++bad_rows <= 3)
        ADD_FAILURE() << "row " << i - 1 << ": \"" << run.lines[i] << "\"";
    }
    EXPECT_EQ(bad_rows, 0u);
  }
}

TEST(DragVerlet, EdgeCasesOfAngleAndStep) {
  // Vertical: cos(1.570795) is 1.32679e-06, eleven characters in a 10-wide
  // field, which pushes the rest of row 1 one place right.
  const table_run vertical = tabulate(verlet, "10 90 0.1\n");
  ASSERT_EQ(vertical.lines.size(), 21u);
  EXPECT_EQ(vertical.lines[2].rfind("1.32679e-06 ", 0), 0u) << vertical.lines[2];
  EXPECT_EQ(vertical.lines[2].size(), vertical.lines[1].size() + 1);

  // Flat: the first Verlet step is already below the ground.
  const table_run flat = tabulate(verlet, "10 0 0.1\n");
  ASSERT_EQ(flat.lines.size(), 2u);
  EXPECT_EQ(flat.lines[1], two_line("0", "0", "0", "0"));

  // A zero step: two rows of zeros, then not-a-number.
  for (const char* input : {"10 45 0\n", "10 45 0.0e5\n"}) {
    const table_run zero = tabulate(verlet, input);
    EXPECT_EQ(zero.result.status, 0);
    ASSERT_EQ(zero.lines.size(), 3u) << input;
    EXPECT_EQ(zero.lines[1], two_line("0", "0", "0", "0"));
    EXPECT_EQ(zero.lines[2], two_line("0", "0", "0", "0"));
  }

  // Past 90 degrees the vacuum x at time 0 is a negative zero.
  const table_run backwards = tabulate(verlet, "10 135 0.1\n");
  ASSERT_GE(backwards.lines.size(), 2u);
  EXPECT_EQ(backwards.lines[1], two_line("-0", "0", "0", "0"));
}

TEST(DragCompare, EdgeCasesOfAngle) {
  const table_run flat = tabulate(compare, "10 0 0.1\n");
  ASSERT_EQ(flat.lines.size(), 3u);
  EXPECT_EQ(flat.lines[1], four_line({"0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(flat.lines[2],
            four_line({"0", "0", "0", "0", "0.99999", "-0.098", "0.999999", "-0.098"}));

  const table_run backwards = tabulate(compare, "10 135 0.1\n");
  ASSERT_GE(backwards.lines.size(), 3u);
  EXPECT_EQ(backwards.lines[1], four_line({"0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(backwards.lines[2].substr(0, 40),
            four_line({"-0", "0", "", "", "", "", "", ""}).substr(0, 40));
}

// A second run leaves only its own table, in a file with an ordinary new
// file's permissions.
TEST(TableFile, ASecondRunReplacesTheTable) {
  scratch_directory directory;
  ASSERT_EQ(run_program(compare, directory.path(), "10 45 0.1").status, 0);
  ASSERT_EQ(run_program(compare, directory.path(), "10 0 0.1").status, 0);
  EXPECT_EQ(lines_of(read_file(directory / "Zapis.txt")).size(), 3u);
  EXPECT_EQ(directory.listing(), "Zapis.txt");
  const mode_t mask = umask(0);
  umask(mask);
  struct stat status {};
  ASSERT_EQ(stat((directory / "Zapis.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// A number whose text is not zero but that a double cannot hold apart from
// zero is refused, as one beyond the largest double is; a subnormal number
// is a double like any other.
TEST(Dialogue, ANonzeroNumberTooSmallForADoubleIsRefused) {
  const std::string expects = ". Ожидается число, записанное через точку, например ";
  const std::string speed =
      cp1251("Ошибка: не удалось прочитать начальную скорость" + expects + "10.5\n");
  const std::string angle = cp1251("Ошибка: не удалось прочитать угол" + expects + "45\n");
  const std::string step = cp1251("Ошибка: не удалось прочитать шаг" + expects + "0.01\n");
  const std::string far_digit = "10 45 0." + std::string(400, '0') + "1\n";
  const struct {
    const std::string& program;
    std::string input;
    const std::string& message;
    const char* what;
  } refused[] = {
      {verlet, "10 45 1e-400\n", step, "1e-400"},
      {compare, "10 45 -1e-400\n", step, "-1e-400"},
      {verlet, far_digit, step, "a digit 401 places after the point"},
      {compare, "1e-400 45 0.1\n", speed, "a speed of 1e-400"},
      {verlet, "10 2e-324 0.1\n", angle, "2e-324, below half the least subnormal"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    const auto result = run_program(c.program, directory.path(), c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_EQ(directory.listing(), "");
  }
  // Zero written with an exponent is zero: a flat launch.
  const table_run flat = tabulate(verlet, "10 0e-400 0.1\n");
  EXPECT_EQ(flat.result.status, 0);
  EXPECT_EQ(flat.lines.size(), 2u);
  // A speed of 1e-320, a subnormal double, barely moves the body.
  const table_run slow = tabulate(verlet, "1e-320 45 0.1\n");
  EXPECT_EQ(slow.result.status, 0);
  EXPECT_EQ(slow.result.err, "");
  // A step of 3e-324 is read as the least subnormal double: a table of 2^63
  // rows, which drag-compare refuses for its size rather than as unread.
  scratch_directory directory;
  const auto tiny_step = run_program(compare, directory.path(), "10 45 3e-324\n");
  EXPECT_EQ(tiny_step.status, 1);
  EXPECT_EQ(tiny_step.err.rfind(cp1251("Ошибка: таблица займёт "), 0), 0u) << tiny_step.err;
}

// The hint for a decimal comma names the number as it was typed and as it
// is to be typed, and comes only where the full stop makes a number of it.
TEST(Dialogue, TheCommaHintNamesWhatWasTyped) {
  const std::string step = cp1251(
      "Ошибка: не удалось прочитать шаг. Ожидается число, записанное через точку, например 0.01");
  const auto hint = [](const char* typed, const char* with_point) {
    return std::string("; ") + typed + cp1251(" не принято: введите ") + with_point +
           cp1251(", с точкой вместо запятой");
  };
  const struct {
    const char* input;
    std::string err;
  } cases[] = {
      {"10 45 0,01\n", step + hint("0,01", "0.01") + "\n"},
      {"10 45 -0,5e-3 1\n", step + hint("-0,5e-3", "-0.5e-3") + "\n"},
      {"10 45 0,25,5\n", step + hint("0,25", "0.25") + "\n"},
      {"10 45 1e5,3\n", step + "\n"},  // 1e5.3 is no number either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    scratch_directory directory;
    const auto result = run_program(compare, directory.path(), c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
