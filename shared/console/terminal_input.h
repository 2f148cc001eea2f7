// How the console reads a terminal (a console window on Windows): through a
// buffer of its own rather than the C library's, so that it knows what the
// user has typed and the program has not taken yet. That lets it tell an
// answer typed ahead of its prompt, and drop what is left of a line once the
// dialogue is over, so that nothing the user typed to the program is left
// for the shell to run as a command. Each system says how a terminal is
// read; the rest is common. Used by console.cpp alone.
#pragma once

#include <cstddef>
#include <streambuf>

#include "console/console.h"

namespace drag::console {

class terminal_input : public std::streambuf {
 public:
  terminal_input() { setg(buffer_, buffer_, buffer_); }
  terminal_input(const terminal_input&) = delete;
  terminal_input& operator=(const terminal_input&) = delete;

  // Whether something other than white space is there to be read without
  // waiting. The white space before it is taken, as a number's read would.
  bool typed_ahead() {
    for (;;) {
      while (gptr() < egptr() && is_white_space(*gptr())) gbump(1);
      if (gptr() < egptr()) return true;
      if (ended_ || !more_received()) return false;
      if (!fill(read_size(false))) return false;
    }
  }

  // Takes what is left of the line that the last read came from, as far as
  // it has been typed, and drops it; lines after it stay in the terminal.
  void drop_rest_of_line() {
    setg(buffer_, buffer_, buffer_);
    while (!line_complete_ && !ended_ && more_received() && fill(read_size(true)))
      setg(buffer_, buffer_, buffer_);
  }

  // A prompt is on the screen: what the user types now is echoed behind it.
  void after_prompt() { echoed_line_end_ = false; }

  // Whether the cursor stands behind what the user typed, or behind the
  // last prompt: since then, the user's typing did not end in Enter (a
  // line ended with Ctrl-D, or no line at all).
  bool line_open() const { return !echoed_line_end_; }

 protected:
  // Reads what the terminal has next, at most `size` characters, waiting
  // for the user if nothing has come yet. 0 at the end of the input.
  virtual std::size_t receive(char* into, std::size_t size) = 0;

  // Whether characters are there to be read without waiting.
  virtual bool more_received() = 0;

  // How many characters to ask the terminal for: for the next character of
  // a number, or for the rest of a line that is being dropped.
  virtual std::size_t read_size(bool rest_of_line) = 0;

  // Whether the last read ended its line: a line end, the end of the input,
  // or a read that gave less than was asked (a line the user ended with
  // Ctrl-D, where the terminal hands over a line at a time).
  bool line_complete() const { return line_complete_; }

  // For a receive() that ends the input: whether the line of it that the
  // terminal echoed ended with Enter (Ctrl-Z and Enter, on Windows).
  void end_echoed(bool line_end) { echoed_line_end_ = line_end; }

  int_type underflow() override {
    if (gptr() == egptr() && (ended_ || !fill(read_size(false)))) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

  static constexpr std::size_t capacity = 4096;

 private:
  bool fill(std::size_t size) {
    const std::size_t got = receive(buffer_, size);
    setg(buffer_, buffer_, buffer_ + got);
    if (got == 0) {
      ended_ = true;
      line_complete_ = true;
      return false;
    }
    const bool line_end = buffer_[got - 1] == '\n';
    line_complete_ = line_end || got < size;
    echoed_line_end_ = line_end;
    return true;
  }

  char buffer_[capacity];
  bool ended_ = false;
  bool line_complete_ = true;
  // Before any prompt, the cursor is where the shell's command line left
  // it, at the start of a line.
  bool echoed_line_end_ = true;
};

// The terminal standard input is, or nullptr when it is a pipe or a file.
// Decided at the first call.
terminal_input* standard_input_terminal();

}  // namespace drag::console
