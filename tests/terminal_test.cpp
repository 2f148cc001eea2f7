// What a person sees on a terminal: the prompts and messages in UTF-8 where
// the locale's character set is UTF-8, the code page 1251 bytes where it is
// not, and on pipes and files always. The numbers read and the table stay
// the same whatever the locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "texts.h"

namespace {

using testing_support::cp1251;
using testing_support::locale_environment;
using testing_support::read_file;
using testing_support::run_on_terminal;
using testing_support::run_options;
using testing_support::run_program;
using testing_support::russian_of;
using testing_support::scratch_directory;
using testing_support::terminal_options;

const std::string verlet = DRAG_VERLET_PROGRAM;
const std::string compare = DRAG_COMPARE_PROGRAM;

// The three prompts as the comments of the code give them.
std::string utf8_prompts() {
  return russian_of("ask_speed") + "\n" + russian_of("ask_angle") + "\n" + russian_of("ask_step");
}

// The hint after a number typed with a decimal comma, in UTF-8.
std::string comma_hint(const std::string& typed, const std::string& with_point) {
  std::string hint = russian_of("decimal_comma_hint");
  hint.replace(hint.find("<typed>"), 7, typed);
  hint.replace(hint.find("<point>"), 7, with_point);
  return hint;
}

bool locale_exists(const char* name) {
  const locale_t found = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (found != static_cast<locale_t>(0)) freelocale(found);
  return found != static_cast<locale_t>(0);
}

#define SKIP_WITHOUT_C_UTF8()    \
  if (!locale_exists("C.UTF-8")) \
  GTEST_SKIP() << "this system has no C.UTF-8 locale, the UTF-8 locale the tests use"

TEST(Terminal, ShowsThePromptsInTheEncodingOfTheLocale) {
  SKIP_WITHOUT_C_UTF8();
  const struct {
    std::vector<std::string> locale;
    bool utf8;
    const char* what;
  } cases[] = {
      {{"LANG=C.UTF-8"}, true, "a UTF-8 locale from LANG"},
      {{"LC_CTYPE=C.UTF-8", "LANG=C"}, true, "the character set from LC_CTYPE"},
      {{"LANG=C"}, false, "the C locale"},
      {{}, false, "no locale variable at all"},
      {{"LC_ALL=C", "LANG=C.UTF-8"}, false, "LC_ALL before LANG"},
      {{"LANG=xx_XX.UTF-8"}, false, "a locale this system does not have"},
  };
  for (const std::string& program : {verlet, compare}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(program + ": " + c.what);
      scratch_directory directory;
      const auto run =
          run_on_terminal(program, directory.path(), "10 45 0.1\n", locale_environment(c.locale));
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.screen, c.utf8 ? utf8_prompts() : testing_support::prompts);
    }
  }
}

TEST(Terminal, APipeGetsTheCodePageWhateverTheLocale) {
  SKIP_WITHOUT_C_UTF8();
  scratch_directory directory;
  run_options utf8_locale;
  utf8_locale.environment = locale_environment({"LANG=C.UTF-8"});
  const auto run = run_program(verlet, directory.path(), "abc\n", utf8_locale);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, cp1251(russian_of("ask_speed")));
  EXPECT_EQ(run.err, cp1251(russian_of("unreadable_speed") + "\n"));
}

TEST(Terminal, ShowsAnErrorMessageInUtf8) {
  SKIP_WITHOUT_C_UTF8();
  // The input is typed ahead of the prompts: the cursor stands behind the
  // last of them, and the message starts a line of its own.
  const struct {
    const std::string& program;
    const char* input;
    std::string screen;
    const char* what;
  } cases[] = {
      {verlet, "abc\n", russian_of("ask_speed") + "\n" + russian_of("unreadable_speed") + "\n",
       "an unreadable speed"},
      {compare, "10 45 0,1\n",
       utf8_prompts() + "\n" + russian_of("unreadable_step") + "; " + comma_hint("0,1", "0.1") +
           "\n",
       "a decimal comma, with its hint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    const auto run =
        run_on_terminal(c.program, directory.path(), c.input, locale_environment({"LANG=C.UTF-8"}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.screen, c.screen);
  }
}

// The encoding is decided for each stream by itself: with the prompts sent
// to a file, they are the code page's bytes there, while the message on
// the terminal is UTF-8.
TEST(Terminal, DecidesForEachStreamApart) {
  SKIP_WITHOUT_C_UTF8();
  scratch_directory directory;
  const auto run = run_on_terminal(verlet, directory.path(), "abc\n",
                                   locale_environment({"LANG=C.UTF-8"}), true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output_file, cp1251(russian_of("ask_speed")));
  EXPECT_EQ(run.screen, russian_of("unreadable_speed") + "\n");
}

// A launch with a fractional speed typed on a terminal in `locale` gives
// the table that a pipe in the C locale gives: taking the locale for its
// character set changes neither how 10.5 is read nor how a number is
// written.
void expect_same_tables(const std::vector<std::string>& locale) {
  for (const std::string& program : {verlet, compare}) {
    SCOPED_TRACE(program);
    scratch_directory piped;
    run_options c_locale;
    c_locale.environment = locale_environment({"LANG=C"});
    ASSERT_EQ(run_program(program, piped.path(), "10.5 45 0.1\n", c_locale).status, 0);
    const std::string expected = read_file(piped / "Zapis.txt");
    // The vacuum x at 0.1 s: 10.5·cos(45°)·0.1, with π as 3.14159.
    EXPECT_NE(expected.find(" 0.742463 "), std::string::npos);

    scratch_directory on_terminal;
    const auto run = run_on_terminal(program, on_terminal.path(), "10.5 45 0.1\n", locale);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.screen, utf8_prompts());
    EXPECT_EQ(read_file(on_terminal / "Zapis.txt"), expected);
  }
}

// A run of more than a second shows how far it has got on standard error,
// and erases the line at the end. The numbers typed on one line, the last
// prompt has no Enter after it, so the line starts below it. The run is
// held to one core, where it takes a few seconds.
TEST(Terminal, ALongRunShowsItsProgressAndErasesItAtTheEnd) {
  SKIP_WITHOUT_C_UTF8();
#ifdef DRAG_TESTS_UNDER_EMULATOR
  GTEST_SKIP() << "under an emulator the run of 14 million rows outlasts the terminal's 30 s";
#endif
  cpu_set_t all_cores, one_core;
  ASSERT_EQ(sched_getaffinity(0, sizeof all_cores, &all_cores), 0);
  CPU_ZERO(&one_core);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all_cores)) {
      CPU_SET(cpu, &one_core);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one_core, &one_core), 0);
  // A few seconds' run in an optimised build, and one that sanitizers slow
  // down ten times still well inside the terminal's 30 seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const char* input = "20 45 1e-6\n";
  const std::string rows = "2886150";
#else
  const char* input = "10 45 1e-7\n";
  const std::string rows = "14430743";
#endif
  scratch_directory directory;
  const auto run =
      run_on_terminal(compare, directory.path(), input, locale_environment({"LANG=C.UTF-8"}));
  sched_setaffinity(0, sizeof all_cores, &all_cores);
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(std::filesystem::exists(directory / "Zapis.txt"));
  EXPECT_EQ(std::filesystem::file_size(directory / "Zapis.txt"), (std::stoull(rows) + 1) * 162);

  const std::string start = utf8_prompts() + "\n" + russian_of("rows_written") + " ";
  ASSERT_EQ(run.screen.rfind(start, 0), 0u) << run.screen.substr(0, 400);
  EXPECT_NE(run.screen.find(" " + russian_of("rows_of") + " " + rows + " ("), std::string::npos);
  EXPECT_NE(run.screen.find(russian_of("time_left")), std::string::npos);
  // The last thing on the screen: blanks over the whole line, the cursor
  // back at its start.
  const std::size_t last_line = run.screen.rfind('\r', run.screen.size() - 2);
  ASSERT_NE(last_line, std::string::npos);
  const std::string erased = run.screen.substr(last_line);
  EXPECT_EQ(erased.find_first_not_of(' ', 1), erased.size() - 1) << erased;
  EXPECT_EQ(erased.back(), '\r');
  std::size_t longest = 0;  // in characters: the updates are UTF-8
  for (std::size_t at = run.screen.find('\r'); at < last_line;) {
    const std::size_t next = run.screen.find('\r', at + 1);
    const std::string line = run.screen.substr(at + 1, next - at - 1);
    longest = std::max<std::size_t>(longest, std::count_if(line.begin(), line.end(), [](char c) {
                                      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                                    }));
    at = next;
  }
  EXPECT_GE(erased.size() - 2, longest);
}

TEST(Terminal, NumbersReadAndWrittenAsInTheCLocaleUnderUtf8) {
  SKIP_WITHOUT_C_UTF8();
  expect_same_tables(locale_environment({"LANG=C.UTF-8"}));
}

// Russian, whose decimal separator is a comma. Built from the system's
// locale sources into a directory of the test's own, as few systems have it
// installed.
TEST(Terminal, NumbersReadAndWrittenAsInTheCLocaleUnderRussian) {
  if (!std::filesystem::exists("/usr/share/i18n/locales/ru_RU"))
    GTEST_SKIP() << "no locale sources to build ru_RU.UTF-8 from (Debian's package locales)";
  scratch_directory locales;
  const std::string build =
      "localedef -i ru_RU -f UTF-8 '" + (locales / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef could not build ru_RU.UTF-8";
  // glibc's newlocale keeps the search path that LOCPATH gives it and never
  // frees it; under LeakSanitizer that alone would fail the run.
  const auto suppressions = locales / "leaks.supp";
  testing_support::write_file(suppressions, "leak:__argz_create_sep\nleak:__argz_add_sep\n");
  expect_same_tables(locale_environment(
      {"LC_ALL=ru_RU.UTF-8", "LOCPATH=" + locales.path().string(),
       "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string()}));
}

// Keys typed as a user who waits for each prompt: each string once the
// screen ends with its prompt's last characters, in turn.
std::function<void(pid_t, int, int, const std::string&)> typing(
    std::vector<std::pair<std::string, std::string>> at_prompts) {
  auto next = std::make_shared<std::size_t>(0);
  return [at_prompts, next](pid_t, int user_side, int, const std::string& screen) {
    if (*next == at_prompts.size()) return;
    const auto& [prompt, keys] = at_prompts[*next];
    if (screen.size() < prompt.size() ||
        screen.compare(screen.size() - prompt.size(), prompt.size(), prompt) != 0)
      return;
    ASSERT_EQ(::write(user_side, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ++*next;
  };
}

// Whatever the user typed after the numbers, on their line, is the
// program's: it is dropped, however the dialogue ends, and nothing of it is
// left in the terminal for the shell to run once the program has ended. A
// line typed ahead after it is not the program's and stays.
TEST(Terminal, WhatFollowsTheNumbersOnTheirLineIsDropped) {
  SKIP_WITHOUT_C_UTF8();
  const struct {
    const char* input;
    int status;
    int left;  // bytes left in the terminal's input queue
    const char* what;
  } cases[] = {
      {"10 45 0.1 echo LEAKED\n", 0, 0, "words after the third number"},
      {"10 45 0.1 0.2\n", 0, 0, "a fourth number"},
      {"abc def\n", 1, 0, "a refused speed and the words after it"},
      {"10 45\xB0 0.1\n", 1, 0, "a refused angle, the step after it"},
      {"10 45 0,01 ls\n", 1, 0, "a decimal comma"},
      {"10\n45\n\x04", 1, 0, "the input ended (Ctrl-D) before the step"},
      {"10 45 0.1 rest\nls\n", 0, 3, "a line typed ahead after the numbers' line"},
      {"10 abc\nls\n", 1, 3, "a line typed ahead after a refused one"},
  };
  for (const std::string& program : {verlet, compare}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(program + ": " + c.what);
      scratch_directory directory;
      const auto run =
          run_on_terminal(program, directory.path(), c.input, locale_environment({"LANG=C.UTF-8"}));
      EXPECT_EQ(run.status, c.status) << run.screen;
      EXPECT_EQ(run.input_left, c.left);
      EXPECT_EQ(std::filesystem::exists(directory / "Zapis.txt"), c.status == 0);
    }
  }
}

// A message starts at the beginning of a line: after a line end of its own
// where the cursor stands behind a prompt (the answer typed ahead of it, or
// the input ended there with Ctrl-D) or behind a line the user ended with
// Ctrl-D, and right away where the user's Enter moved the cursor.
TEST(Terminal, AMessageStartsALineOfItsOwn) {
  SKIP_WITHOUT_C_UTF8();
  const std::string speed = russian_of("ask_speed");
  const std::string angle = "\n" + russian_of("ask_angle");
  const struct {
    const char* typed_ahead;
    std::vector<std::pair<std::string, std::string>> at_prompts;
    std::string screen;
    const char* what;
  } cases[] = {
      {"abc\n",
       {},
       speed + "\n" + russian_of("unreadable_speed") + "\n",
       "typed ahead of the prompt"},
      {"",
       {{"Vo=", "abc\n"}},
       speed + russian_of("unreadable_speed") + "\n",
       "typed at the prompt, ended with Enter"},
      {"",
       {{"Vo=", "\x04"}},
       speed + "\n" + russian_of("ended_before_speed") + "\n",
       "Ctrl-D at the first prompt"},
      {"10 45\n",
       {{"=", "\x04"}},
       utf8_prompts() + "\n" + russian_of("ended_before_step") + "\n",
       "two numbers typed ahead, then Ctrl-D at the last prompt"},
      {"",
       {{"Vo=", "10\n"}, {"a=", "abc\x04"}},
       speed + angle + "\n" + russian_of("unreadable_angle") + "\n",
       "a line ended with Ctrl-D rather than Enter"},
      {"10 45 0,01 ls\n",
       {},
       utf8_prompts() + "\n" + russian_of("unreadable_step") + "; " + comma_hint("0,01", "0.01") +
           "\n",
       "numbers typed on one line, the last one with a decimal comma"},
  };
  for (const std::string& program : {verlet, compare}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(program + ": " + c.what);
      scratch_directory directory;
      terminal_options options;
      options.environment = locale_environment({"LANG=C.UTF-8"});
      options.watch = typing(c.at_prompts);
      const auto run = run_on_terminal(program, directory.path(), c.typed_ahead, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.screen, c.screen);
      EXPECT_EQ(run.input_left, 0);
    }
  }
}

// What the last line of a screen shows once its carriage returns have
// moved the cursor back and later text has overwritten earlier text.
std::string last_screen_line(const std::string& screen) {
  std::vector<std::string> cells;  // one UTF-8 character each
  std::size_t column = 0;
  for (std::size_t at = screen.rfind('\n') + 1; at < screen.size(); ++at) {
    if (screen[at] == '\r') {
      column = 0;
      continue;
    }
    if ((static_cast<unsigned char>(screen[at]) & 0xC0) == 0x80) {
      cells[column - 1] += screen[at];  // a continuation byte of the last character
      continue;
    }
    if (column == cells.size()) cells.emplace_back();
    cells[column++] = screen[at];
  }
  std::string line;
  for (const std::string& cell : cells) line += cell;
  return line;
}

// Ctrl-C typed on the terminal, or a termination request, in the middle of
// a long run: the program ends by that signal with the progress line taken
// off the screen, and the line typed ahead after the numbers' one still in
// the terminal while it ran.
TEST(Terminal, AnInterruptedRunLeavesNoProgressLine) {
  SKIP_WITHOUT_C_UTF8();
  const struct {
    int signal_number;
    bool typed;  // Ctrl-C typed on the terminal, rather than kill()
    const char* what;
  } cases[] = {
      {SIGINT, true, "Ctrl-C"},
      {SIGTERM, false, "SIGTERM"},
  };
  const std::string progress = russian_of("rows_written");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    int left_while_running = -1;
    terminal_options options;
    options.environment = locale_environment({"LANG=C.UTF-8"});
    options.watch = [&](pid_t child, int user_side, int program_side, const std::string& screen) {
      if (left_while_running >= 0 || screen.find(progress) == std::string::npos) return;
      left_while_running = testing_support::input_queued(program_side);
      if (c.typed)
        ASSERT_EQ(::write(user_side, "\x03", 1), 1);
      else
        kill(child, c.signal_number);
    };
    // Step 1e-8: tens of gigabytes, far from done when interrupted.
    const auto run = run_on_terminal(verlet, directory.path(), "10 45 1e-8 rest\nls\n", options);
    ASSERT_GE(left_while_running, 0) << "no progress line came: " << run.screen.substr(0, 400);
    EXPECT_EQ(left_while_running, 3);
    EXPECT_EQ(run.signal_number, c.signal_number);
    const std::string last = last_screen_line(run.screen);
    EXPECT_EQ(last.find_first_not_of(' '), std::string::npos) << "left on the screen: " << last;
    EXPECT_EQ(directory.listing(), "");
  }
}

}  // namespace
