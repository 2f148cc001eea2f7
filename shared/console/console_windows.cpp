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

namespace {

// A console hands over a line at a time, once the user has pressed Enter,
// and the whole of it: what is left of it after a number stays in the
// buffer, where the next prompt can see that its answer has been typed. The
// line is read as UTF-16, which tells each character whatever the console's
// code page; the numbers are ASCII, and any other character, which cannot
// stand in a number, is kept as a '?'. Ctrl-Z ends the input, as the C
// runtime has it on a console.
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
      into[kept] = line[kept] < 0x80 ? static_cast<char>(line[kept]) : '?';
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

// The working directory, where the table is, in code page 1251 (a
// character the code page lacks becomes '?').
std::string current_folder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
  const int size = WideCharToMultiByte(1251, 0, folder.data(), static_cast<int>(folder.size()),
                                       nullptr, 0, "?", nullptr);
  std::string cp1251(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(1251, 0, folder.data(), static_cast<int>(folder.size()), cp1251.data(), size,
                      "?", nullptr);
  return cp1251;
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
  std::string words;
  if (table != nullptr) {
    words = text::in_language(text::table_written, text::english::table_written);
    text::fill_in(words, "<name>", table);
    text::fill_in(words, "<folder>", current_folder());
    words += '\n';
  }
  words += text::in_language(text::press_enter_to_close, text::english::press_enter_to_close);
  if (prompt_line_open()) words.insert(0, "\n");
  write(channel::output, words);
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

// The console's handler runs on a thread of its own, where any call may be
// made.
void write_when_interrupted(channel c, const char* ascii, std::size_t size) {
  write(c, std::string_view(ascii, size));
}

void write(channel c, std::string_view cp1251) {
  const HANDLE handle = handle_of(c);
  if (is_terminal(c))
    write_all(
        handle,
        with_line_ends<wchar_t>(cp1251, [](char byte) { return wchar_t(cp1251_code_point(byte)); }),
        WriteConsoleW);
  else
    write_all(handle, with_line_ends<char>(cp1251, [](char byte) { return byte; }), WriteFile);
}

}  // namespace drag::console
