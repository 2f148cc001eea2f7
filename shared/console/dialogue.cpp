#include "console/dialogue.h"

#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/messages.h"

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
std::optional<double> number_in(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double value = 0;
  if (!(in >> value) || in.peek() != traits::eof()) return std::nullopt;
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
// order mark, or nullptr for any other. What is looked at is taken.
const char* hint_for_unseen(std::istream& in) {
  const int next = in.peek();
  if (next == cp1251_no_break_space) return text::no_break_space_hint;
  if (next == utf8_no_break_space[0])
    return take(in, utf8_no_break_space, sizeof utf8_no_break_space) ? text::no_break_space_hint
                                                                     : nullptr;
  if (next == byte_order_mark[0])
    return take(in, byte_order_mark, sizeof byte_order_mark) ? text::byte_order_mark_hint : nullptr;
  return nullptr;
}

struct prompt {
  const char* line_start;
  const char* text;
  const char* unreadable;
  const char* ended;
  double typed_launch::*value;
};

// No prompt ends with a line feed: the user's Enter moves the cursor, and
// the next prompt starts on a line of its own.
constexpr prompt prompts[] = {
    {"", text::ask_speed, text::unreadable_speed, text::ended_before_speed, &typed_launch::speed},
    {"\n", text::ask_angle, text::unreadable_angle, text::ended_before_angle, &typed_launch::angle},
    {"\n", text::ask_step, text::unreadable_step, text::ended_before_step, &typed_launch::step},
};

// Reads the number that `p` asks for into `value`, the first of the input
// where `input_start`. When there is none, gives the message that says why.
std::optional<std::string> read_number(std::istream& in, const prompt& p, double& value,
                                       bool input_start) {
  if (input_start && !take_byte_order_mark(in)) return std::string(p.unreadable);
  in >> std::ws;
  if (in.peek() == traits::eof()) return std::string(p.ended);
  // The characters that may belong to the number, all of them, so that it
  // is taken whole or refused; whatever follows must end it. The extraction
  // of a double from the stream takes no other characters, so reading them
  // first accepts the numbers it accepted, with the same values.
  std::string typed;
  while (may_stand_in_number(in.peek())) typed += traits::to_char_type(in.get());
  const std::optional<double> number = number_in(typed);
  if (number && ends_number(in.peek())) {
    value = *number;
    return std::nullopt;
  }
  // A number must end where the user meant it to: "0,01" read as 0, or
  // "10,5" as 10 followed by an unreadable angle, would be a different
  // launch from the one typed, or blame the wrong number. What was typed
  // with a decimal comma is named, with what to type in its place.
  std::string message = p.unreadable;
  if (in.peek() == ',') {
    in.get();
    if (number && is_digit(in.peek())) {
      std::string fraction;
      while (may_stand_in_number(in.peek())) fraction += traits::to_char_type(in.get());
      const std::string with_point = typed + '.' + fraction;
      if (number_in(with_point)) {
        std::string hint = text::decimal_comma_hint;
        text::fill_in(hint, "<typed>", typed + ',' + fraction);
        text::fill_in(hint, "<point>", with_point);
        message += "; " + hint;
      }
    }
  } else if (const char* unseen = hint_for_unseen(in)) {
    // A no-break space looks like a blank, and a byte order mark like
    // nothing: each is named, or the message would blame what the user
    // sees as a plain number. Neither is read as white space: a no-break
    // space also groups the digits of one number, as in 10 000, which
    // would be read as two numbers and make a launch of other numbers
    // than the one meant.
    message += std::string("; ") + unseen;
  }
  return message;
}

}  // namespace

bool ask_launch(typed_launch& typed) {
  std::istream& in = console::input();
  std::ostream& out = console::stream(console::channel::output);
  in.imbue(std::locale::classic());
  bool typed_ahead = false;
  std::optional<std::string> refusal;
  for (const prompt& p : prompts) {
    typed_ahead = console::input_typed_ahead();
    out << p.line_start << p.text;
    out.flush();
    console::input_after_prompt();
    refusal = read_number(in, p, typed.*p.value, &p == prompts);
    if (refusal) break;
  }
  console::drop_rest_of_line();
  // The cursor stands behind the last prompt when its answer had been typed
  // ahead, as no Enter followed it, and behind what the user typed when
  // Ctrl-D rather than Enter ended it.
  console::set_prompt_line_open((typed_ahead && console::is_terminal(console::channel::output)) ||
                                console::input_line_open());
  if (refusal) console::error_line(*refusal);
  return !refusal;
}

}  // namespace drag
