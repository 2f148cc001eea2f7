#include "console/dialogue.h"

#include <locale>

#include "console/console.h"
#include "console/messages.h"

namespace drag {
namespace {

bool ends_number(int c) {
  return c == std::char_traits<char>::eof() || console::is_white_space(c);
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool ask(std::istream& in, std::ostream& out, std::ostream& err, const char* line_start,
         const char* prompt, const char* unreadable, double& value) {
  out << line_start << prompt;
  out.flush();
  if (in >> value && ends_number(in.peek())) return true;
  // A number must end where the user meant it to: "0,1" read as 0, or
  // "10,5" as 10 followed by an unreadable angle, would be a different
  // launch from the one typed, or blame the wrong number.
  err << unreadable;
  if (in && in.get() == ',' && is_digit(in.peek())) err << "; " << text::decimal_comma_hint;
  err << '\n';
  err.flush();
  return false;
}

}  // namespace

bool ask_launch(std::istream& in, std::ostream& out, std::ostream& err, typed_launch& typed,
                bool (*typed_ahead)()) {
  in.imbue(std::locale::classic());
  // No prompt ends with a line feed: the user's Enter moves the cursor, and
  // the next prompt starts on a line of its own.
  if (!ask(in, out, err, "", text::ask_speed, text::unreadable_speed, typed.speed) ||
      !ask(in, out, err, "\n", text::ask_angle, text::unreadable_angle, typed.angle))
    return false;
  typed.step_typed_ahead = typed_ahead != nullptr && typed_ahead();
  return ask(in, out, err, "\n", text::ask_step, text::unreadable_step, typed.step);
}

}  // namespace drag
