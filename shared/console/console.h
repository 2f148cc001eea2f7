// The console, where the user reads what the programs say. The programs hold
// their texts in code page 1251; a pipe or a file gets those bytes as they
// are, which is what scripts and byte-exact checks read, and a terminal gets
// them in the encoding it shows. Every text for the user goes through here.
//
// Each system implements is_terminal, write, columns, the line drawn in
// place (redraw_line, clear_line), how a terminal is read (terminal_input.h)
// and end_of_run in a source file of its own (console_posix.cpp, ...); the
// rest is common to all of them.
//
// The console part (shared/console/): this, the texts, the dialogue, the
// progress line and the failure reasons. It uses nothing of the physics
// part, and of the table part only its failure type, to put it into words.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string_view>

#include "console/typed_number.h"  // is_white_space

namespace drag::console {

// Standard output carries the prompts; standard error every message.
enum class channel { output, error };

// Whether the channel is a terminal rather than a pipe or a file. Decided
// once, at the first use of the console, like the encoding of each channel.
bool is_terminal(channel c);

// From now on a pipe or a file gets the texts in the encoding of the
// user's locale too, as a terminal does, rather than as code page 1251
// bytes: for a program whose output people read in a file or a pager and
// scripts take in the user's encoding. drag-verlet and drag-compare never
// call it, so that what they write to a pipe is the same bytes everywhere.
// Before the first use of the console; on Windows, where a pipe gets the
// bytes of the system's code page, it changes nothing.
void write_pipes_in_locale_encoding();

// Writes a code page 1251 text whole, unbuffered. Code page 1251 is a
// single-byte encoding, so a text may be cut anywhere between two calls.
void write(channel c, std::string_view cp1251);

// One message on standard error: the text and a line end, in one write. On
// a terminal it starts a line of its own where the cursor stands behind a
// prompt (prompt_line_open).
void error_line(std::string_view cp1251);

// The width of the terminal the channel is, in columns, read now: the user
// may have made the window narrower or wider since the last call. 0 when
// the channel is not a terminal, or the terminal does not say.
std::size_t columns(channel c);

// A line that is drawn over and over in the same place on a terminal, such
// as the progress of a long run; nothing elsewhere. The cursor is kept at
// the line's start between two drawings: a terminal that rewraps its lines
// when it is made narrower keeps the cursor there too, so that the next
// drawing finds the whole of the earlier one after it, however many rows
// it now takes. `text` is to fit the terminal's width; `previous` is the
// length of what was drawn there before (0 for the first drawing).
void redraw_line(channel c, std::string_view cp1251, std::size_t previous);

// Clears the line of redraw_line, `previous` characters long, and leaves
// the cursor where it started.
void clear_line(channel c, std::size_t previous);

// clear_line from where an interruption is handled: in a POSIX signal
// handler it makes only plain system calls (write, and ioctl for the width
// of a terminal that is cleared with blanks) and allocates nothing.
void clear_line_when_interrupted(channel c, std::size_t previous);

// While `words` is set, a stop from the terminal (Ctrl-Z, SIGTSTP on
// POSIX) first has them said (the line drawn in place taken off the
// screen, so that the shell's words stand on their own), then stops the
// program as the stop would have; once it is continued, the stop is
// watched again. nullptr gives the stop its earlier handling back. They
// run in a signal handler, so they make only async-signal-safe calls. A
// stop the program was started with ignored stays ignored; nothing on
// Windows, whose console has no such stop.
void on_stop_from_terminal(void (*words)());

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
