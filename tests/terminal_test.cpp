// What a person sees on a terminal: the prompts and messages in UTF-8 where
// the locale's character set is UTF-8, the code page 1251 bytes where it is
// not, and on pipes and files always. The numbers read and the table stay
// the same whatever the locale.
#include <gtest/gtest.h>
#include <locale.h>
#include <sched.h>

#include <algorithm>
#include <filesystem>
#include <string>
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

#define SKIP_WITHOUT_C_UTF8()                                                           \
  if (!locale_exists("C.UTF-8"))                                                        \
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
       utf8_prompts() + "\n" + russian_of("unreadable_step") + "; " + comma_hint("0,1", "0.1") + "\n",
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
  for (std::size_t at = run.screen.find('\r'); at < last_line; ) {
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
  const std::string build = "localedef -i ru_RU -f UTF-8 '" +
                            (locales / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef could not build ru_RU.UTF-8";
  // glibc's newlocale keeps the search path that LOCPATH gives it and never
  // frees it; under LeakSanitizer that alone would fail the run.
  const auto suppressions = locales / "leaks.supp";
  testing_support::write_file(suppressions, "leak:__argz_create_sep\nleak:__argz_add_sep\n");
  expect_same_tables(locale_environment({"LC_ALL=ru_RU.UTF-8",
                                         "LOCPATH=" + locales.path().string(),
                                         "LSAN_OPTIONS=print_suppressions=0:suppressions=" +
                                             suppressions.string()}));
}

}  // namespace
