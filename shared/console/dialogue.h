// The console dialogue both programs open with: three prompts, three numbers.
#pragma once

#include <clocale>
#include <iostream>

#include "console/console.h"
#include "console/messages.h"
#include "physics/x87_precision.h"

namespace drag {

struct typed_launch {
  double speed = 0;
  double angle = 0;
  double step = 0;
  // The step was there before its prompt: no Enter followed the prompt.
  bool step_typed_ahead = false;
};

// Asks for the speed, the angle and the step, each prompt flushed before its
// number is read. Numbers are read with the "C" conventions, a full stop the
// decimal separator, and each must be followed by white space or the end of
// the input, so several numbers may stand on one line. At the first number
// that cannot be read (not a number, the input ended, beyond the range of
// double, or followed by something else, such as the comma of "0,1") says
// which on `err` and returns false; nothing more is asked. `typed_ahead`,
// where given, tells before the last prompt whether its answer is already
// there.
bool ask_launch(std::istream& in, std::ostream& out, std::ostream& err, typed_launch& typed,
                bool (*typed_ahead)() = nullptr);

// The whole of either program: the dialogue, then the launch object's table.
// Exit status 0 when the table was written, 1 when it was not.
template <class Launch>
int converse() {
  // The programs have always asked for the Russian locale. Nothing they read
  // or write depends on whether the switch succeeds.
  std::setlocale(LC_ALL, "RUS");
  // The formulas carry 64-bit significands: the x87 unit is set so here
  // rather than trusted to the C runtime's start.
  use_extended_precision();
  console::prepare_input();
  typed_launch typed;
  if (!ask_launch(std::cin, console::stream(console::channel::output),
                  console::stream(console::channel::error), typed, console::input_typed_ahead))
    return 1;
  console::set_prompt_line_open(typed.step_typed_ahead &&
                                console::is_terminal(console::channel::output));
  const Launch launch(typed.step, typed.angle, typed.speed);
  return launch.zapis(text::table_file_name) ? 0 : 1;
}

}  // namespace drag
