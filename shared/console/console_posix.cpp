// The console on POSIX systems: a terminal whose locale has the UTF-8
// character set gets UTF-8; everything else gets the code page 1251 bytes.
#include <langinfo.h>
#include <poll.h>
#include <locale.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/cp1251.h"

namespace drag::console {
namespace {

struct channel_state {
  int descriptor;
  bool terminal;
  bool utf8;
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

// The locale is looked up once, and only when a channel is a terminal.
bool terminal_shows_utf8() {
  static const bool utf8 = environment_locale_is_utf8();
  return utf8;
}

channel_state decide(int descriptor) {
  const bool terminal = isatty(descriptor) == 1;
  return {descriptor, terminal, terminal && terminal_shows_utf8()};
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

bool is_terminal(channel c) { return state_of(c).terminal; }

void prepare_input() {
  // A terminal delivers a line at a time; unbuffered, the C library takes
  // from it no more than each read needs, and the rest of the line stays
  // where poll() sees it.
  if (isatty(STDIN_FILENO) == 1) std::setvbuf(stdin, nullptr, _IONBF, 0);
}

bool input_typed_ahead() {
  if (isatty(STDIN_FILENO) != 1) return true;
  // Past the white space that ends the previous answer (the Enter that
  // answered the previous prompt among it), whatever is left of the line.
  for (;;) {
    pollfd waiting{STDIN_FILENO, POLLIN, 0};
    if (poll(&waiting, 1, 0) != 1) return false;
    const int c = std::getc(stdin);
    if (c == EOF) return false;
    if (!is_white_space(c)) {
      std::ungetc(c, stdin);
      return true;
    }
  }
}

void write_when_interrupted(channel c, const char* ascii, std::size_t size) {
  write_all(c == channel::output ? STDOUT_FILENO : STDERR_FILENO, ascii, size);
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
