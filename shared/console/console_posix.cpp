// The console on POSIX systems: a terminal whose locale has the UTF-8
// character set gets UTF-8; everything else gets the code page 1251 bytes,
// unless the program asks for the locale's encoding on pipes and files too.
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/cp1251.h"
#include "console/terminal_input.h"

namespace drag::console {
namespace {

struct channel_state {
  int descriptor;
  bool terminal;
  bool utf8;
  bool clears;  // understands "erase in display" (clear_to_end)
};

// Whether the character set of the user's locale, as the environment names
// it (LC_ALL, then LC_CTYPE, then LANG), is UTF-8. The locale is looked up
// apart from the process's own, which stays as it is, so that how numbers
// are read and written does not change with it. A locale the system does
// not have counts as not UTF-8, as it would for any program that takes its
// locale from the environment.
bool environment_locale_is_utf8() {
  const locale_t from_environment = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (from_environment == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, from_environment);
  const bool utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  freelocale(from_environment);
  return utf8;
}

bool pipes_in_locale_encoding = false;

// The locale is looked up once, and only when a channel may need it.
bool terminal_shows_utf8() {
  static const bool utf8 = environment_locale_is_utf8();
  return utf8;
}

// A terminal that says it is one with no cursor control (TERM=dumb, as
// Emacs's shell buffers say), or says nothing, would show an escape
// sequence as text.
bool terminal_clears() {
  const char* name = std::getenv("TERM");
  return name != nullptr && *name != '\0' && std::strcmp(name, "dumb") != 0;
}

channel_state decide(int descriptor) {
  const bool terminal = isatty(descriptor) == 1;
  return {descriptor, terminal, (terminal || pipes_in_locale_encoding) && terminal_shows_utf8(),
          terminal && terminal_clears()};
}

const channel_state& state_of(channel c) {
  static const channel_state output = decide(STDOUT_FILENO);
  static const channel_state error = decide(STDERR_FILENO);
  return c == channel::output ? output : error;
}

// All of the bytes, as far as the descriptor takes them; there is nowhere
// to report a console that cannot be written.
void write_all(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

void write_pipes_in_locale_encoding() { pipes_in_locale_encoding = true; }

bool is_terminal(channel c) { return state_of(c).terminal; }

namespace {

// A terminal read one character at a time, so that what the dialogue has
// not taken stays in the terminal's queue, where poll() sees it. A
// terminal in its usual canonical mode hands over a line at a time: a read
// asked for more gets at most the rest of one line, which is how the rest
// of a line is dropped without touching the lines typed after it.
class posix_terminal_input final : public terminal_input {
 protected:
  std::size_t receive(char* into, std::size_t size) override {
    for (;;) {
      const ssize_t got = ::read(STDIN_FILENO, into, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return 0;  // a terminal gone counts as the input's end
    }
  }

  bool more_received() override {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    return poll(&waiting, 1, 0) == 1;
  }

  std::size_t read_size(bool rest_of_line) override {
    if (!rest_of_line) return 1;
    termios settings{};
    const bool canonical = tcgetattr(STDIN_FILENO, &settings) == 0 && (settings.c_lflag & ICANON);
    return canonical ? capacity : 1;
  }
};

}  // namespace

terminal_input* standard_input_terminal() {
  static posix_terminal_input terminal;
  static terminal_input* const decided = isatty(STDIN_FILENO) == 1 ? &terminal : nullptr;
  return decided;
}

// A terminal here is a window of its own only when the user opened one;
// the shell it runs stays after the program.
void end_of_run(const char*) {}

std::size_t columns(channel c) {
  const channel_state& state = state_of(c);
  winsize size{};
  if (!state.terminal || ioctl(state.descriptor, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

namespace {

// "Erase in display" of ECMA-48, from the cursor to the end of the screen:
// what is left of an earlier line after the cursor, on its row and on the
// rows a narrower window has wrapped it onto, and nothing above. Every
// terminal emulator and the Linux console know it. A terminal that does
// not gets blanks over the earlier line's length instead, which reach no
// further than its row.
constexpr char clear_to_end[] = "\x1b[J";

// How many blanks cover `previous` characters from the `from`th on, on
// the cursor's row: no further than its last column, where a terminal
// holds the cursor until the next character (the carriage return that
// follows) rather than wrap it onto the next row. An earlier line cut by a
// narrower window may reach that column.
std::size_t blanks_over(channel c, std::size_t previous, std::size_t from) {
  std::size_t end = previous;
  const std::size_t width = columns(c);
  if (width > 0 && end > width) end = width;
  return end > from ? end - from : 0;
}

}  // namespace

void redraw_line(channel c, std::string_view cp1251, std::size_t previous) {
  const channel_state& state = state_of(c);
  if (!state.terminal) return;
  std::string line = "\r";
  line += cp1251;
  if (state.clears)
    line += clear_to_end;
  else
    line.append(blanks_over(c, previous, cp1251.size()), ' ');
  line += '\r';
  write(c, line);
}

void clear_line(channel c, std::size_t previous) { redraw_line(c, {}, previous); }

void clear_line_when_interrupted(channel c, std::size_t previous) {
  // The channel was decided when the line was first drawn, long before.
  const channel_state& state = state_of(c);
  if (!state.terminal) return;
  write_all(state.descriptor, "\r", 1);
  if (state.clears) {
    write_all(state.descriptor, clear_to_end, sizeof clear_to_end - 1);
  } else {
    static constexpr char blanks[] =
        "                                                                ";
    for (std::size_t left = blanks_over(c, previous, 0); left > 0;) {
      const std::size_t some = left < sizeof blanks - 1 ? left : sizeof blanks - 1;
      write_all(state.descriptor, blanks, some);
      left -= some;
    }
    write_all(state.descriptor, "\r", 1);
  }
}

namespace {

std::atomic<void (*)()> before_stop{nullptr};
struct sigaction stop_action_before;
bool stop_watched = false;

extern "C" void say_and_stop(int signal_number) {
  if (const auto words = before_stop.load()) words();
  // Stopped as the stop would have stopped it, with the handling it had
  // before; back here once continued.
  struct sigaction ours {};
  sigaction(signal_number, &stop_action_before, &ours);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal_number);
  sigaction(signal_number, &ours, nullptr);
}

}  // namespace

void on_stop_from_terminal(void (*words)()) {
  before_stop.store(words);
  if (words != nullptr && !stop_watched) {
    sigaction(SIGTSTP, nullptr, &stop_action_before);
    if (stop_action_before.sa_handler != SIG_DFL) return;  // ignored, or someone else's
    struct sigaction action {};
    action.sa_handler = say_and_stop;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    stop_watched = true;
  } else if (words == nullptr && stop_watched) {
    sigaction(SIGTSTP, &stop_action_before, nullptr);
    stop_watched = false;
  }
}

void write(channel c, std::string_view cp1251) {
  const channel_state& state = state_of(c);
  if (!state.utf8) return write_all(state.descriptor, cp1251.data(), cp1251.size());
  std::string utf8;
  utf8.reserve(cp1251.size() * 2);
  append_utf8(utf8, cp1251);
  write_all(state.descriptor, utf8.data(), utf8.size());
}

}  // namespace drag::console
