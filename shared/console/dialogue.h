// The console dialogue both programs open with: three prompts, three numbers.
#pragma once

#include <iostream>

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

}  // namespace drag
