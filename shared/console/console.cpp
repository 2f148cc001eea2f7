// What the console is on every system: a stream over write(), the message
// line, and standard input.
#include "console/console.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "console/language.h"
#include "console/terminal_input.h"

namespace drag::console {
namespace {

// Keeps the text written with << until a flush, so that a message built in
// parts reaches the console in one write.
class channel_buffer : public std::streambuf {
 public:
  explicit channel_buffer(channel c) : channel_(c) {
    // The console decides about its channels now, before this buffer is
    // complete, so that it is still there when the buffer is destroyed at
    // the program's end and writes what is left.
    is_terminal(c);
    setp(text_, text_ + sizeof text_);
  }
  channel_buffer(const channel_buffer&) = delete;
  channel_buffer& operator=(const channel_buffer&) = delete;
  ~channel_buffer() override { sync(); }

 protected:
  int overflow(int c) override {
    sync();
    if (c != traits_type::eof()) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    if (pptr() > pbase())
      write(channel_, std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
    setp(text_, text_ + sizeof text_);
    return 0;
  }

 private:
  channel channel_;
  char text_[1024];
};

}  // namespace

namespace {
bool line_open = false;
text::language messages_language = text::language::russian;
}  // namespace

void set_prompt_line_open(bool open) { line_open = open; }
bool prompt_line_open() { return line_open; }

void error_line(std::string_view cp1251) {
  std::string line;
  if (line_open && is_terminal(channel::error)) {
    line = "\n";
    line_open = false;
  }
  line += cp1251;
  line += '\n';
  write(channel::error, line);
}

std::istream& input() {
  terminal_input* const terminal = standard_input_terminal();
  if (terminal == nullptr) return std::cin;
  static std::istream from_terminal(terminal);
  return from_terminal;
}

bool input_typed_ahead() {
  terminal_input* const terminal = standard_input_terminal();
  return terminal == nullptr || terminal->typed_ahead();
}

void input_after_prompt() {
  // A prompt that went to a pipe or a file is not on the screen.
  terminal_input* const terminal = standard_input_terminal();
  if (terminal != nullptr && is_terminal(channel::output)) terminal->after_prompt();
}

void drop_rest_of_line() {
  if (terminal_input* const terminal = standard_input_terminal()) terminal->drop_rest_of_line();
}

bool input_line_open() {
  const terminal_input* const terminal = standard_input_terminal();
  return terminal != nullptr && terminal->line_open();
}

std::ostream& stream(channel c) {
  static channel_buffer output_buffer(channel::output);
  static channel_buffer error_buffer(channel::error);
  static std::ostream output(&output_buffer);
  static std::ostream error(&error_buffer);
  return c == channel::output ? output : error;
}

}  // namespace drag::console

namespace drag::text {

void set_language(language l) { console::messages_language = l; }
language current_language() { return console::messages_language; }

}  // namespace drag::text
