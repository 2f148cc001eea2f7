// What both programs are, around their tables: the dialogue, the launch
// object, and the table's frame (table_frame.h).
//
// The program part (shared/program/) is where the three parts meet: it uses
// the physics, the table and the console, and none of them uses it.
#pragma once

#include <clocale>

#include "console/console.h"
#include "console/dialogue.h"
#include "physics/x87_precision.h"
#include "program/table_file_name.h"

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
  typed_launch typed;
  bool written = false;
  if (ask_launch(typed)) {
    const Launch launch(typed.step, typed.angle, typed.speed);
    written = launch.zapis(table_file_name);
  }
  console::end_of_run(written ? table_file_name : nullptr);
  return written ? 0 : 1;
}

}  // namespace drag
