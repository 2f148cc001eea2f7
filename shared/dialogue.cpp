#include "dialogue.h"

#include <locale>

namespace drag {
namespace {

bool ask(std::istream& in, std::ostream& out, std::ostream& err, const char* line_start,
         const char* prompt, const char* unreadable, double& value) {
  out << line_start << prompt;
  out.flush();
  if (in >> value) return true;
  err << unreadable << '\n';
  err.flush();
  return false;
}

}  // namespace

bool ask_launch(std::istream& in, std::ostream& out, std::ostream& err, typed_launch& typed) {
  in.imbue(std::locale::classic());
  // No prompt ends with a line feed: the user's Enter moves the cursor, and
  // the next prompt starts on a line of its own.
  return ask(in, out, err, "", text::ask_speed, text::unreadable_speed, typed.speed) &&
         ask(in, out, err, "\n", text::ask_angle, text::unreadable_angle, typed.angle) &&
         ask(in, out, err, "\n", text::ask_step, text::unreadable_step, typed.step);
}

}  // namespace drag
