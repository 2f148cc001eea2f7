// The console on Windows. A console window gets the texts as UTF-16 through
// WriteConsoleW, so that they read right whatever code page the console has
// (the default one of a Russian Windows console, 866, is not 1251); a pipe
// or a file gets the code page 1251 bytes. Either way every line feed goes
// out as CR LF, the line end of Windows.
#include <string>

#include "console/console.h"
#include "console/cp1251.h"

#include <windows.h>

namespace drag::console {
namespace {

HANDLE handle_of(channel c) {
  return GetStdHandle(c == channel::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// Whether each channel is a console, decided at the first use.
struct console_channels {
  bool output;
  bool error;
};

const console_channels& consoles() {
  static const console_channels decided = [] {
    DWORD mode = 0;
    const bool output = GetConsoleMode(handle_of(channel::output), &mode) != 0;
    const bool error = GetConsoleMode(handle_of(channel::error), &mode) != 0;
    return console_channels{output, error};
  }();
  return decided;
}

// The text with every line feed preceded by a carriage return, as Char: the
// code page's bytes themselves, or their UTF-16 code units.
template <class Char, class Convert>
std::basic_string<Char> with_line_ends(std::string_view cp1251, Convert convert) {
  std::basic_string<Char> text;
  text.reserve(cp1251.size() + 8);
  for (const char byte : cp1251) {
    if (byte == '\n') text += Char('\r');
    text += convert(byte);
  }
  return text;
}

// Writes the whole text with `write_some`, a WriteConsoleW or a WriteFile.
// On a failure (a closed pipe, a full disk) nothing more can be said.
template <class Char, class WriteSome>
void write_all(HANDLE handle, const std::basic_string<Char>& text, WriteSome write_some) {
  for (std::size_t done = 0; done < text.size();) {
    DWORD written = 0;
    if (!write_some(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                    nullptr) ||
        written == 0)
      return;
    done += written;
  }
}

}  // namespace

bool is_terminal(channel c) { return c == channel::output ? consoles().output : consoles().error; }

// The C runtime reads a console a line at a time into a buffer of its own,
// where what was typed ahead cannot be seen: a console counts as answering
// each prompt on its own line, and a pipe or a file as typing everything
// ahead.
void prepare_input() {}

bool input_typed_ahead() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0;
}

// The console's handler runs on a thread of its own, where any call may be
// made.
void write_when_interrupted(channel c, const char* ascii, std::size_t size) {
  write(c, std::string_view(ascii, size));
}

void write(channel c, std::string_view cp1251) {
  const HANDLE handle = handle_of(c);
  if (is_terminal(c))
    write_all(handle,
              with_line_ends<wchar_t>(cp1251,
                                      [](char byte) { return wchar_t(cp1251_code_point(byte)); }),
              WriteConsoleW);
  else
    write_all(handle, with_line_ends<char>(cp1251, [](char byte) { return byte; }), WriteFile);
}

}  // namespace drag::console
