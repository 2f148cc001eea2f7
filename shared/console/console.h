// The console, where the user reads what the programs say. The programs hold
// their texts in code page 1251; a pipe or a file gets those bytes as they
// are, which is what scripts and byte-exact checks read, and a terminal gets
// them in the encoding it shows. Every text for the user goes through here.
//
// Each system implements is_terminal and write in a source file of its own
// (console_posix.cpp, ...); the rest is common to all of them.
//
// The console part (shared/console/): this, the texts, the dialogue, the
// progress line and the failure reasons. It uses nothing of the physics
// part, and of the table part only its failure type, to put it into words.
#pragma once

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

// One message on standard error: the text and a line end, in one write.
void error_line(std::string_view cp1251);

// The white space that separates the numbers the user types, and ends
// each of them: a blank, a tab, a line end (CR LF too), a form feed or a
// vertical tab.
constexpr bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Where the user types: standard input. When it is a terminal, reads from
// it keep nothing back in a buffer of the program's own, so that what the
// user has typed ahead can be seen; to be called before the first read.
void prepare_input();

// Whether an answer to the next prompt is there before the prompt is
// written: the user typed it ahead, on the line of an earlier answer, or
// the input is not a terminal at all. Such a prompt is not followed by the
// user's Enter, and the cursor stays on the prompt's line. White space
// typed ahead may be taken from the input, as a read of a number would.
bool input_typed_ahead();

// Whether the output terminal's cursor stands after a prompt on the
// prompt's line, so that a line of the program's own (the progress of a
// long run) has to start on a new one. The dialogue says so once it ends.
void set_prompt_line_open(bool open);
bool prompt_line_open();

// The channel as a stream for code that writes with <<, such as the
// dialogue. It keeps what it is given until it is flushed, then writes it
// with write(); what is left unflushed is written when the program ends.
std::ostream& stream(channel c);

}  // namespace drag::console
