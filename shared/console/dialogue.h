// The console dialogue both programs open with: three prompts, three numbers.
#pragma once

namespace drag {

struct typed_launch {
  double speed = 0;
  double angle = 0;
  double step = 0;
};

// Asks on the console for the speed, the angle and the step, each prompt
// flushed before its number is read. Numbers are read with the "C"
// conventions, a full stop the decimal separator, and each must be followed
// by white space or the end of the input, so several numbers may stand on
// one line; a UTF-8 byte order mark that starts the input is passed over.
// At the first number that cannot be had (the input ended before it; not a
// number; beyond the range of double, or a nonzero number that would be
// read as zero; followed by something else, such as the comma of "0,1" or
// a no-break space) says which on standard error and returns false;
// nothing more is asked. However it ends, what is left of the line typed
// last is dropped (console::drop_rest_of_line).
bool ask_launch(typed_launch& typed);

}  // namespace drag
