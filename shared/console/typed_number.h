// One typed number read as the programs' dialogue reads it, from any
// stream: a terminal's, a pipe's, or the text of a page's field. The
// dialogue (dialogue.h) puts a refusal into its messages; anything else
// that reads numbers for the programs' tables does the same with the same
// texts. Platform-free: the standard library alone.
#pragma once

#include <istream>
#include <string>

namespace drag {

namespace console {

// The white space that separates the numbers the user types, and ends
// each of them: a blank, a tab, a line end (CR LF too), a form feed or a
// vertical tab.
constexpr bool is_white_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace console

// Why a number could not be had, for the caller to put into words.
struct typed_number_refusal {
  enum class kind {
    none,        // the number was read
    ended,       // the input ended before it
    unreadable,  // what stands there is not a number that ends in white space
  };
  // What follows the message of an unreadable number, after "; ".
  enum class hint {
    none,
    decimal_comma,    // a number with a decimal comma: `typed`, to be typed as `with_point`
    no_break_space,   // a no-break space (code page 1251 or UTF-8) stands in its way
    byte_order_mark,  // a UTF-8 byte order mark anywhere but at the input's start
  };
  kind what = kind::none;
  hint why = hint::none;
  std::string typed, with_point;
};

// Reads the number at the read position of `in` into `value`: white space
// skipped, then the characters a double may be written with, all of them,
// read with the "C" conventions; the number must take them whole and be
// followed by white space or the end of the input. A number beyond the
// range of double, or a nonzero one that would be read as zero (1e-400), is
// refused. Where `input_start`, a UTF-8 byte order mark that starts the
// input is passed over. What was looked at of a refused number is taken.
typed_number_refusal read_typed_number(std::istream& in, double& value, bool input_start);

}  // namespace drag
