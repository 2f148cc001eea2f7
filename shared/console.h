// The console, where the user reads what the programs say. The programs hold
// their texts in code page 1251; a pipe or a file gets those bytes as they
// are, which is what scripts and byte-exact checks read, and a terminal gets
// them in the encoding it shows. Every text for the user goes through here.
//
// Each system implements is_terminal and write in a source file of its own
// (console_posix.cpp, ...); the rest is common to all of them.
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

// One message on standard error: the text and a line end, in one write.
void error_line(std::string_view cp1251);

// The channel as a stream for code that writes with <<, such as the
// dialogue. It keeps what it is given until it is flushed, then writes it
// with write(); what is left unflushed is written when the program ends.
std::ostream& stream(channel c);

}  // namespace drag::console
