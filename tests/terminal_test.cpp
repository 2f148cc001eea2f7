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

#include "program_fixture.h"

namespace {

using namespace program_fixture;
using testing_support::locale_environment;
using testing_support::run_on_terminal;
using testing_support::russian_of;
using testing_support::terminal_options;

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

// The characters of a UTF-8 text: the bytes that start one.
std::size_t characters_in(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// A terminal of a given width as the bytes a program sends it draw on it,
// as a user sees it: a UTF-8 character in each cell; a line end as CR LF
// (the output processing that the tests' terminal leaves out, so that it
// keeps the bytes as written); a carriage return; a character written in
// the last column leaves the cursor there until the next one wraps it onto
// a new row, as xterm and VTE have it; ESC [ J and ESC [ K, and no other
// control sequence. Made narrower or wider, it either rewraps its lines and
// keeps the cursor at its place in them (VTE, tmux, the Windows console)
// or keeps its rows, cut to the new width (xterm).
class terminal_screen {
 public:
  enum class resizing { rewraps, cuts };

  terminal_screen(std::size_t columns, resizing how) : columns_(columns), how_(how) {}

  void feed(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const char c = bytes[at];
      if (c == '\x1b') {
        const std::size_t end = bytes.find_first_of("ABCDHJKm", at);
        const std::string sequence = bytes.substr(at, end + 1 - at);
        if (sequence == "\x1b[J")
          erase_below();
        else if (sequence == "\x1b[K")
          erase_right();
        else
          ADD_FAILURE() << "a control sequence this terminal does not know: ESC "
                        << sequence.substr(1);
        at = end == std::string::npos ? bytes.size() : end + 1;
      } else if (c == '\r' || c == '\n') {
        offset_ -= offset_ % columns_;
        wrap_pending_ = false;
        if (c == '\n') line_feed();
        ++at;
      } else {
        std::size_t end = at + 1;
        while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;
        put(bytes.substr(at, end - at));
        at = end;
      }
    }
  }

  void resize(std::size_t columns) {
    wrap_pending_ = false;
    if (how_ == resizing::cuts) {
      // Each row a line of its own, as it stood, cut to the new width.
      std::vector<line> rows;
      std::size_t cursor_row = 0;
      for (std::size_t l = 0; l < lines_.size(); ++l) {
        for (std::size_t r = 0; r < rows_of(l); ++r) {
          if (l == line_ && r == offset_ / columns_) cursor_row = rows.size();
          const std::size_t first = std::min(lines_[l].size(), r * columns_);
          const std::size_t last = std::min(lines_[l].size(), first + columns);
          rows.emplace_back(lines_[l].begin() + static_cast<std::ptrdiff_t>(first),
                            lines_[l].begin() + static_cast<std::ptrdiff_t>(last));
        }
      }
      offset_ = std::min(offset_ % columns_, columns - 1);
      lines_ = rows;
      line_ = cursor_row;
    }
    columns_ = columns;
  }

  // The rows as they stand, without the blanks at their ends, and without
  // the empty rows at the end of the screen.
  std::vector<std::string> rows() const {
    std::vector<std::string> shown;
    for (std::size_t l = 0; l < lines_.size(); ++l) {
      for (std::size_t r = 0; r < rows_of(l); ++r) {
        std::string row;
        for (std::size_t cell = r * columns_; cell < std::min(lines_[l].size(), (r + 1) * columns_);
             ++cell)
          row += lines_[l][cell];
        shown.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
      }
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  }

 private:
  using line = std::vector<std::string>;  // a character a cell

  // The rows of a line: those its characters take, and the cursor's.
  std::size_t rows_of(std::size_t l) const {
    const std::size_t taken =
        std::max<std::size_t>(1, (lines_[l].size() + columns_ - 1) / columns_);
    return l == line_ ? std::max(taken, offset_ / columns_ + 1) : taken;
  }

  void put(const std::string& character) {
    if (wrap_pending_) offset_ += 1;
    wrap_pending_ = false;
    line& l = lines_[line_];
    if (l.size() <= offset_) l.resize(offset_ + 1, " ");
    l[offset_] = character;
    if (offset_ % columns_ == columns_ - 1)
      wrap_pending_ = true;
    else
      ++offset_;
  }

  // Down a row: the next row of a wrapped line, or the next line.
  void line_feed() {
    if (offset_ / columns_ + 1 < rows_of(line_)) {
      offset_ += columns_;
      return;
    }
    if (line_ + 1 == lines_.size()) lines_.emplace_back();
    ++line_;
    offset_ %= columns_;
  }

  void erase_right() {
    line& l = lines_[line_];
    const std::size_t row_end = (offset_ / columns_ + 1) * columns_;
    if (row_end >= l.size())
      l.resize(std::min(l.size(), offset_));
    else
      std::fill(l.begin() + static_cast<std::ptrdiff_t>(offset_),
                l.begin() + static_cast<std::ptrdiff_t>(row_end), std::string(" "));
  }

  void erase_below() {
    lines_[line_].resize(std::min(lines_[line_].size(), offset_));
    lines_.resize(line_ + 1);
  }

  std::vector<line> lines_{1};
  std::size_t line_ = 0;    // where the cursor is: its line
  std::size_t offset_ = 0;  // and its cell there
  bool wrap_pending_ = false;
  std::size_t columns_;
  resizing how_;
};

// The terminal a progress line is drawn on in the tests: not dumb, so that
// it is cleared with ESC [ J.
const std::string capable_terminal = "TERM=xterm-256color";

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

// One drawing of the progress line: what stands between two carriage
// returns after the prompts, without the ESC [ J that clears what is left
// of the one before; blanks take the place of the latter on a dumb terminal.
struct drawing {
  std::size_t start;  // the byte of the screen where it starts
  std::size_t end;    // and the one after its closing carriage return
  std::string text;   // without blanks at its end
  std::size_t cells;  // with them
};

std::vector<drawing> drawings_in(const std::string& screen) {
  std::vector<drawing> drawings;
  const std::size_t prompts_end = utf8_prompts().size();
  for (std::size_t at = screen.find('\r', prompts_end), next; at != std::string::npos; at = next) {
    next = screen.find('\r', at + 1);
    if (next == std::string::npos) break;
    std::string token = screen.substr(at + 1, next - at - 1);
    if (token.empty()) continue;
    const std::string clear_to_end = "\x1b[J";
    if (token.size() >= clear_to_end.size() &&
        token.compare(token.size() - clear_to_end.size(), clear_to_end.size(), clear_to_end) == 0)
      token.resize(token.size() - clear_to_end.size());
    drawings.push_back(
        {at, next + 1, token.substr(0, token.find_last_not_of(' ') + 1), characters_in(token)});
  }
  return drawings;
}

struct resize_event {
  std::size_t at;  // the bytes of the screen that had come when it came
  unsigned short columns;
};

// What a run with the numbers typed ahead of its prompts showed, on a
// terminal `columns` wide that was resized as `resizes` says, checked on a
// terminal of each kind (of those that cut their rows alone where
// `rewrapping` is false): every drawing of the progress line narrower than
// the terminal as it was drawn, so that it never wraps, and once it is
// drawn, the screen that the prompts alone leave with that one line below
// them, whatever was drawn before it at another width; at the end, the
// prompts alone.
void expect_one_line_at_a_time(const std::string& screen, unsigned short columns,
                               const std::vector<resize_event>& resizes, bool rewrapping = true) {
  const std::string prompts = utf8_prompts();
  ASSERT_EQ(screen.rfind(prompts, 0), 0u) << screen.substr(0, 400);
  const std::vector<drawing> drawings = drawings_in(screen);
  ASSERT_FALSE(drawings.empty()) << "no progress line was drawn";
  for (const drawing& d : drawings) {
    unsigned short width = columns;
    for (const resize_event& r : resizes)
      if (r.at <= d.start) width = r.columns;
    // Blanks over an earlier line may reach the last column, where the
    // cursor waits for the carriage return after them; the text stops
    // short of it, as a terminal that wraps at once (the Windows
    // console) needs.
    EXPECT_LT(characters_in(d.text), width) << "drawn " << width << " columns wide: " << d.text;
    EXPECT_LE(d.cells, width) << "drawn " << width << " columns wide: " << d.text;
  }
  for (const auto how : {terminal_screen::resizing::rewraps, terminal_screen::resizing::cuts}) {
    if (how == terminal_screen::resizing::rewraps && !rewrapping) continue;
    SCOPED_TRACE(how == terminal_screen::resizing::rewraps ? "a terminal that rewraps its lines"
                                                           : "a terminal that cuts its rows");
    terminal_screen shown(columns, how);
    terminal_screen prompts_alone(columns, how);
    prompts_alone.feed(prompts);
    std::size_t fed = 0;
    const auto feed_to = [&](std::size_t at) {
      shown.feed(screen.substr(fed, at - fed));
      fed = at;
    };
    std::size_t next_resize = 0;
    for (const drawing& d : drawings) {
      for (; next_resize < resizes.size() && resizes[next_resize].at < d.end; ++next_resize) {
        feed_to(resizes[next_resize].at);
        shown.resize(resizes[next_resize].columns);
        prompts_alone.resize(resizes[next_resize].columns);
      }
      feed_to(d.end);
      std::vector<std::string> expected = prompts_alone.rows();
      if (!d.text.empty()) expected.push_back(d.text);
      ASSERT_EQ(shown.rows(), expected) << "after the drawing of \"" << d.text << "\"";
    }
    for (; next_resize < resizes.size(); ++next_resize) {
      feed_to(resizes[next_resize].at);
      shown.resize(resizes[next_resize].columns);
      prompts_alone.resize(resizes[next_resize].columns);
    }
    feed_to(screen.size());
    EXPECT_EQ(shown.rows(), prompts_alone.rows()) << "at the end";
  }
}

// A run of more than a second shows how far it has got on standard error,
// and erases the line at the end. The numbers typed on one line, the last
// prompt has no Enter after it, so the line starts below it. The run is
// held to one core, where it takes a few seconds. The terminal does not say
// its width.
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
  const auto run = run_on_terminal(compare, directory.path(), input,
                                   locale_environment({"LANG=C.UTF-8", capable_terminal}));
  sched_setaffinity(0, sizeof all_cores, &all_cores);
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(std::filesystem::exists(directory / "Zapis.txt"));
  EXPECT_EQ(std::filesystem::file_size(directory / "Zapis.txt"), (std::stoull(rows) + 1) * 162);

  const std::string start = utf8_prompts() + "\n\r" + russian_of("rows_written") + " ";
  ASSERT_EQ(run.screen.rfind(start, 0), 0u) << run.screen.substr(0, 400);
  // A terminal that does not say its width gets the whole line.
  EXPECT_NE(run.screen.find(" " + russian_of("rows_of") + " " + rows + " ("), std::string::npos);
  EXPECT_NE(run.screen.find(russian_of("time_left")), std::string::npos);
  expect_one_line_at_a_time(run.screen, 200, {});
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

// Ctrl-C typed on the terminal, or a termination request, in the middle of
// a long run: the program ends by that signal with the progress line taken
// off the screen, and the line typed ahead after the numbers' one still in
// the terminal while it ran.
TEST(Terminal, AnInterruptedRunLeavesNoProgressLine) {
  SKIP_WITHOUT_C_UTF8();
  const struct {
    int signal_number;
    bool typed;  // Ctrl-C typed on the terminal, rather than kill()
    const char* terminal;
    const char* what;
  } cases[] = {
      {SIGINT, true, capable_terminal.c_str(), "Ctrl-C"},
      {SIGTERM, false, "TERM=dumb", "SIGTERM, on a terminal that knows no escape sequence"},
  };
  const std::string progress = russian_of("rows_written");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    int left_while_running = -1;
    terminal_options options;
    options.environment = locale_environment({"LANG=C.UTF-8", c.terminal});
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
    expect_one_line_at_a_time(run.screen, 200, {});
    EXPECT_EQ(directory.listing(), "");
  }
}

// The progress line on a narrow terminal, and on one the user makes
// narrower and wider while it runs: each drawing fits the width the
// terminal has as it is drawn, and replaces the one before it whole, on a
// terminal that rewraps its lines when it is resized as on one that cuts
// them. The interruption comes right after the last resize, which has
// wrapped the whole line onto two rows. Where the terminal knows no escape
// sequence, blanks cover the line before, as far as the row goes, which
// serves a terminal that cuts its rows. drag-compare, whose line is the
// longer, writes into /dev/null: a run of several seconds with no table to
// keep.
TEST(Terminal, TheProgressLineFitsTheTerminalAsItIsResized) {
  SKIP_WITHOUT_C_UTF8();
  struct step {
    std::size_t after_drawings;
    unsigned short columns;
  };
  const struct {
    const char* terminal;
    std::vector<step> steps;
    std::size_t interrupt_after;  // drawings
    bool rewrapping;              // checked on a terminal that rewraps too
    const char* what;
  } cases[] = {
      {capable_terminal.c_str(),
       {{2, 100}, {4, 30}, {6, 12}, {8, 3}, {10, 100}, {11, 50}},
       11,
       true,
       "40 columns, then wider and narrower down to 3"},
      {"TERM=dumb",
       {{2, 20}},
       4,
       false,
       "a terminal that knows no escape sequence, 40 columns, then 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scratch_directory directory;
    std::filesystem::create_symlink("/dev/null", directory / "Zapis.txt");
    std::vector<resize_event> resizes;
    std::size_t next_step = 0;
    bool interrupted = false;
    terminal_options options;
    options.environment = locale_environment({"LANG=C.UTF-8", c.terminal});
    options.columns = 40;
    options.rows = 24;
    // The program stopped while the terminal is resized, so that no drawing
    // is on its way at the old width when the screen says one is done.
    options.stopped_while_watched = true;
    options.watch = [&](pid_t child, int user_side, int, const std::string& screen) {
      // Between two drawings, which come a quarter of a second apart.
      if (interrupted || screen.back() != '\r') return;
      const std::size_t drawn = drawings_in(screen).size();
      for (; next_step < c.steps.size() && drawn >= c.steps[next_step].after_drawings;
           ++next_step) {
        ASSERT_TRUE(testing_support::set_terminal_size(user_side, c.steps[next_step].columns, 24));
        resizes.push_back({screen.size(), c.steps[next_step].columns});
      }
      if (next_step == c.steps.size() && drawn >= c.interrupt_after) {
        kill(child, SIGTERM);
        interrupted = true;
      }
    };
    const auto run = run_on_terminal(compare, directory.path(), "10 45 1e-8\n", options);
    EXPECT_EQ(run.signal_number, SIGTERM) << "status " << run.status;
    ASSERT_TRUE(interrupted) << run.screen.substr(0, 400);
    EXPECT_EQ(directory.listing(), "Zapis.txt");
    expect_one_line_at_a_time(run.screen, 40, resizes, c.rewrapping);
    if (c.rewrapping) {
      // What the test is about: the last resize wraps the whole line.
      const std::vector<drawing> drawings = drawings_in(run.screen);
      const drawing& widest =
          *std::find_if(drawings.rbegin(), drawings.rend(),
                        [&](const drawing& d) { return d.end <= resizes.back().at; });
      EXPECT_GT(characters_in(widest.text), resizes.back().columns) << widest.text;
    } else {
      EXPECT_EQ(run.screen.find('\x1b'), std::string::npos);
    }
  }
}

}  // namespace
