// What both programs are, around their tables: the dialogue, the launch
// object, and the table's frame (table_frame.h).
//
// The program part (shared/program/) is where the three parts meet: it uses
// the physics, the table and the console, and none of them uses it.
#pragma once

#include <clocale>
#include <iostream>

#include "console/console.h"
#include "console/dialogue.h"
#include "console/messages.h"
#include "physics/x87_precision.h"

namespace drag {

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
