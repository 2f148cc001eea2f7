#include "console/typed_number.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

namespace drag {
namespace {

using traits = std::char_traits<char>;

bool ends_number(int c) { return c == traits::eof() || console::is_white_space(c); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The characters a double's formatted extraction may take under the "C"
// conventions: digits, the full stop, signs and the exponent's letter.
bool may_stand_in_number(int c) {
  return is_digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E';
}

// The number a text is, read by the C++ library's formatted extraction of a
// double as the programs have always read their numbers, or nothing unless
// the extraction takes the whole text. The extraction refuses a number
// beyond the range of double, but gives 0 for one too small for it, such as
// 1e-400: that is refused here too, as a step of 1e-400 is no more zero
// than one of 1e999 is infinite. Subnormal numbers, such as 1e-320, are
// nonzero doubles and stay.
//
// LLVM's C++ library (the WebAssembly build's) refuses a number too small
// for a normal double, where GCC's, the programs' own on Linux and Windows,
// gives the nearest double, subnormal or 0: there the C library's reading
// of the whole text gives it. (GCC's never comes to that: its extraction
// takes such numbers, and the C library reads no other text whole as a
// number below the normal range.)
std::optional<double> number_in(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value) || in.peek() != traits::eof()) {
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() ||
        !(std::fabs(read) < std::numeric_limits<double>::min()))
      return std::nullopt;
    value = read;
  }
  if (value == 0 &&
      text.substr(0, text.find_first_of("eE")).find_first_of("123456789") != std::string::npos)
    return std::nullopt;
  return value;
}

// The no-break space, U+00A0, in code page 1251 and in UTF-8, and the
// UTF-8 byte order mark, U+FEFF.
constexpr int cp1251_no_break_space = 0xA0;
constexpr unsigned char utf8_no_break_space[] = {0xC2, 0xA0};
constexpr unsigned char byte_order_mark[] = {0xEF, 0xBB, 0xBF};

// Takes the bytes at the read position as long as they are those of
// `bytes`, in order: whether all of them were there.
bool take(std::istream& in, const unsigned char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (in.peek() != bytes[i]) return false;
    in.get();
  }
  return true;
}

// Where the input starts with a byte order mark, as Notepad and other
// editors on Windows start a file saved as UTF-8, takes it: the mark says
// how the text is written and is none of it. False where the input starts
// with a part of one alone, which no number may start with either.
bool take_byte_order_mark(std::istream& in) {
  if (in.peek() != byte_order_mark[0]) return true;
  return take(in, byte_order_mark, sizeof byte_order_mark);
}

// The hint for a character at the read position that looks like none but
// is no white space: a no-break space (code page 1251 or UTF-8) or a byte
// order mark, or none for any other. What is looked at is taken.
typed_number_refusal::hint hint_for_unseen(std::istream& in) {
  using hint = typed_number_refusal::hint;
  const int next = in.peek();
  if (next == cp1251_no_break_space) return hint::no_break_space;
  if (next == utf8_no_break_space[0])
    return take(in, utf8_no_break_space, sizeof utf8_no_break_space) ? hint::no_break_space
                                                                     : hint::none;
  if (next == byte_order_mark[0])
    return take(in, byte_order_mark, sizeof byte_order_mark) ? hint::byte_order_mark : hint::none;
  return hint::none;
}

}  // namespace

typed_number_refusal read_typed_number(std::istream& in, double& value, bool input_start) {
  typed_number_refusal refusal;
  using kind = typed_number_refusal::kind;
  using hint = typed_number_refusal::hint;
  refusal.what = kind::unreadable;
  if (input_start && !take_byte_order_mark(in)) return refusal;
  in >> std::ws;
  if (in.peek() == traits::eof()) {
    refusal.what = kind::ended;
    return refusal;
  }
  // The characters that may belong to the number, all of them, so that it
  // is taken whole or refused; whatever follows must end it. The extraction
  // of a double from the stream takes no other characters, so reading them
  // first accepts the numbers it accepted, with the same values.
  std::string typed;
  while (may_stand_in_number(in.peek())) typed += traits::to_char_type(in.get());
  const std::optional<double> number = number_in(typed);
  if (number && ends_number(in.peek())) {
    value = *number;
    refusal.what = kind::none;
    return refusal;
  }
  // A number must end where the user meant it to: "0,01" read as 0, or
  // "10,5" as 10 followed by an unreadable angle, would be a different
  // launch from the one typed, or blame the wrong number. What was typed
  // with a decimal comma is named, with what to type in its place.
  if (in.peek() == ',') {
    in.get();
    if (number && is_digit(in.peek())) {
      std::string fraction;
      while (may_stand_in_number(in.peek())) fraction += traits::to_char_type(in.get());
      const std::string with_point = typed + '.' + fraction;
      if (number_in(with_point)) {
        refusal.why = hint::decimal_comma;
        refusal.typed = typed + ',' + fraction;
        refusal.with_point = with_point;
      }
    }
  } else if (const hint unseen = hint_for_unseen(in); unseen != hint::none) {
    // A no-break space looks like a blank, and a byte order mark like
    // nothing: each is named, or the message would blame what the user
    // sees as a plain number. Neither is read as white space: a no-break
    // space also groups the digits of one number, as in 10 000, which
    // would be read as two numbers and make a launch of other numbers
    // than the one meant.
    refusal.why = unseen;
  }
  return refusal;
}

}  // namespace drag
