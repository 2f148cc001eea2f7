// The console on Windows. A console window gets the texts as UTF-16 through
// WriteConsoleW, so that they read right whatever code page the console has
// (the default one of a Russian Windows console, 866, is not 1251); a pipe
// or a file gets the code page 1251 bytes. Either way every line feed goes
// out as CR LF, the line end of Windows.
#include <string>

#include "console/console.h"
#include "console/console_window.h"
#include "console/cp1251.h"
#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"
#include "console/terminal_input.h"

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

// A code page 1251 text as a console window gets it.
std::wstring console_text(std::string_view cp1251) {
  return with_line_ends<wchar_t>(cp1251,
                                 [](char byte) { return wchar_t(cp1251_code_point(byte)); });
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

void write_pipes_in_locale_encoding() {}

void on_stop_from_terminal(void (*)()) {}

bool is_terminal(channel c) { return c == channel::output ? consoles().output : consoles().error; }

namespace {

// A console hands over a line at a time, once the user has pressed Enter,
// and the whole of it: what is left of it after a number stays in the
// buffer, where the next prompt can see that its answer has been typed. The
// line is read as UTF-16, which tells each character whatever the console's
// code page; the numbers are ASCII, and any other character, which cannot
// stand in a number, is kept as a '?', except the no-break space, kept as
// its byte in code page 1251 so that the dialogue can say what it is.
// Ctrl-Z ends the input, as the C runtime has it on a console.
class console_input final : public terminal_input {
 protected:
  std::size_t receive(char* into, std::size_t size) override {
    if (ended_by_ctrl_z_) return 0;
    wchar_t line[capacity];
    DWORD got = 0;
    if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), line, static_cast<DWORD>(size), &got,
                      nullptr))
      return 0;
    std::size_t kept = 0;
    for (; kept < got; ++kept) {
      if (line[kept] == L'\x1A') {
        ended_by_ctrl_z_ = true;
        if (kept == 0) end_echoed(line[got - 1] == L'\n');
        break;
      }
      into[kept] = line[kept] < 0x80       ? static_cast<char>(line[kept])
                   : line[kept] == L'\xA0' ? '\xA0'
                                           : '?';
    }
    return kept;
  }

  // Only the rest of a line longer than the buffer is there without
  // waiting: the console hands over nothing of a line before its Enter.
  bool more_received() override { return !line_complete(); }

  std::size_t read_size(bool) override { return capacity; }

 private:
  bool ended_by_ctrl_z_ = false;
};

// The working directory, where the table is, as the system names it: in
// UTF-16, since a name in a code page would lose the characters the code
// page lacks, or turn them into others (Ω into ?, Ü into U) and name
// another folder.
std::wstring current_folder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  return folder;
}

bool console_input_handle() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace

terminal_input* standard_input_terminal() {
  static console_input console;
  static terminal_input* const decided = console_input_handle() ? &console : nullptr;
  return decided;
}

void end_of_run(const char* table) {
  if (!is_terminal(channel::output) || standard_input_terminal() == nullptr ||
      !alone_in_console_window())
    return;
  // The words in code page 1251, with the folder's name put in as UTF-16.
  std::string before = prompt_line_open() ? "\n" : "";
  std::string after;
  if (table != nullptr) {
    std::string written = text::in_language(text::table_written, text::english::table_written);
    text::fill_in(written, "<name>", table);
    const std::string::size_type folder = written.find("<folder>");
    before += written.substr(0, folder);
    after = written.substr(folder + std::string_view("<folder>").size()) + '\n';
  }
  after += text::in_language(text::press_enter_to_close, text::english::press_enter_to_close);
  write_all(
      handle_of(channel::output),
      console_text(before) + (table != nullptr ? current_folder() : L"") + console_text(after),
      WriteConsoleW);
  // An Enter typed while the table was being written, before these words
  // were there to read, does not close the window.
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
  for (wchar_t typed[64];;) {
    DWORD got = 0;
    if (!ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), typed, 64, &got, nullptr) || got == 0 ||
        typed[got - 1] == L'\n')
      return;
  }
}

std::size_t columns(channel c) {
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (!is_terminal(c) || !GetConsoleScreenBufferInfo(handle_of(c), &screen) || screen.dwSize.X < 0)
    return 0;
  return static_cast<std::size_t>(screen.dwSize.X);
}

// The text from the start of the cursor's row, then blanks over what is
// left of the earlier line, cell after cell as the buffer holds its text:
// on its row, and on the rows a narrower window has wrapped it onto. The
// cursor ends at the start.
void redraw_line(channel c, std::string_view cp1251, std::size_t previous) {
  if (!is_terminal(c)) return;
  const HANDLE handle = handle_of(c);
  write(c, std::string("\r").append(cp1251));
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (previous > cp1251.size() && GetConsoleScreenBufferInfo(handle, &screen)) {
    DWORD blanked = 0;
    FillConsoleOutputCharacterW(handle, L' ', static_cast<DWORD>(previous - cp1251.size()),
                                screen.dwCursorPosition, &blanked);
  }
  write(c, "\r");
}

void clear_line(channel c, std::size_t previous) { redraw_line(c, {}, previous); }

// The console's handler runs on a thread of its own, where any call may be
// made.
void clear_line_when_interrupted(channel c, std::size_t previous) { clear_line(c, previous); }

void write(channel c, std::string_view cp1251) {
  const HANDLE handle = handle_of(c);
  if (is_terminal(c))
    write_all(handle, console_text(cp1251), WriteConsoleW);
  else
    write_all(handle, with_line_ends<char>(cp1251, [](char byte) { return byte; }), WriteFile);
}

}  // namespace drag::console
