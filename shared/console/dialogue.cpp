#include "console/dialogue.h"

#include <locale>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/messages.h"
#include "console/typed_number.h"

namespace drag {
namespace {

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
  const typed_number_refusal refusal = read_typed_number(in, value, input_start);
  using kind = typed_number_refusal::kind;
  using hint = typed_number_refusal::hint;
  if (refusal.what == kind::none) return std::nullopt;
  if (refusal.what == kind::ended) return std::string(p.ended);
  std::string message = p.unreadable;
  switch (refusal.why) {
    case hint::decimal_comma: {
      std::string comma = text::decimal_comma_hint;
      text::fill_in(comma, "<typed>", refusal.typed);
      text::fill_in(comma, "<point>", refusal.with_point);
      message += "; " + comma;
      break;
    }
    case hint::no_break_space:
      message += std::string("; ") + text::no_break_space_hint;
      break;
    case hint::byte_order_mark:
      message += std::string("; ") + text::byte_order_mark_hint;
      break;
    case hint::none:
      break;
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
