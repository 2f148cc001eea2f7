// The console, where the user reads what the programs say. The programs hold
// their texts in code page 1251; a pipe or a file gets those bytes as they
// are, which is what scripts and byte-exact checks read, and a terminal gets
// them in the encoding it shows. Every text for the user goes through here.
//
// Each system implements is_terminal, write, how a terminal is read
// (terminal_input.h) and end_of_run in a source file of its own
// (console_posix.cpp, ...); the rest is common to all of them.
//
// The console part (shared/console/): this, the texts, the dialogue, the
// progress line and the failure reasons. It uses nothing of the physics
// part, and of the table part only its failure type, to put it into words.
#pragma once

#include <istream>
#include <ostream>
#include <string_view>

namespace drag::console {

// Standard output carries the prompts; standard error every message.
enum class channel { output, error };

// Whether the channel is a terminal rather than a pipe or a file. Decided
// once, at the first use of the console, like the encoding of each channel.
bool is_terminal(channel c);

// Writes a code page 1251 text whole, unbuffered. Code page 1251 is a
// single-byte encoding, so a text may be cut anywhere between two calls.
void write(channel c, std::string_view cp1251);

// Writes ASCII text (the same bytes in code page 1251 and in UTF-8) from
// where an interruption is handled: in a POSIX signal handler it makes only
// async-signal-safe calls and allocates nothing.
void write_when_interrupted(channel c, const char* ascii, std::size_t size);

// One message on standard error: the text and a line end, in one write. On
// a terminal it starts a line of its own where the cursor stands behind a
// prompt (prompt_line_open).
void error_line(std::string_view cp1251);

// The white space that separates the numbers the user types, and ends
// each of them: a blank, a tab, a line end (CR LF too), a form feed or a
// vertical tab.
constexpr bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Where the user types: standard input. A terminal is read through a
// buffer of the console's own (terminal_input.h), which takes from it no
// more than the dialogue needs; a pipe or a file through std::cin, as any
// stream is read.
std::istream& input();

// Whether an answer to the next prompt is there before the prompt is
// written: the user typed it ahead, on the line of an earlier answer, or
// the input is not a terminal at all. Such a prompt is not followed by the
// user's Enter, and the cursor stays on the prompt's line. White space
// typed ahead may be taken from the input, as a read of a number would.
bool input_typed_ahead();

// Says that a prompt has just been written: on a terminal, what the user
// types from now on is echoed behind it.
void input_after_prompt();

// Once the dialogue is over, however it ended: on a terminal, reads what is
// left of the line the user typed last, without waiting for a key, and
// drops it, as a program that reads whole lines would. Whatever followed
// the numbers is not left in the terminal for the shell to run; lines typed
// ahead after that one are not the program's and stay. A pipe or a file is
// left as it is.
void drop_rest_of_line();

// Whether the cursor stands behind the user's typing rather than at the
// start of a line: the last line typed since the last prompt did not end
// with Enter (Ctrl-D ended it, or the input), or nothing was typed since.
// False when the input is not a terminal, which echoes nothing.
bool input_line_open();

// Whether the output terminal's cursor stands behind text on its line (a
// prompt the user did not answer with Enter, or typing ended with Ctrl-D),
// so that a line of the program's own, a message or the progress of a long
// run, has to start on a new one. The dialogue says so once it ends.
void set_prompt_line_open(bool open);
bool prompt_line_open();

// Before the program ends: where it has a console window of its own, as a
// program started by a double-click on Windows has, says where the table
// went (`table`, the file written, or nullptr when the program refused)
// and waits for Enter, so that the window does not close before the last
// words are read. Elsewhere nothing.
void end_of_run(const char* table);

// The channel as a stream for code that writes with <<, such as the
// dialogue. It keeps what it is given until it is flushed, then writes it
// with write(); what is left unflushed is written when the program ends.
std::ostream& stream(channel c);

}  // namespace drag::console
