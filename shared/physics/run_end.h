// How the row loop of either program ended.
#pragma once

namespace drag {

enum class run_end {
  landed,      // its end test ended it: the table is whole
  stopped,     // whoever took its rows stopped it (a write failed)
  endless,     // it came to a state from which it never ends
  not_finite,  // a row it gave holds an infinity or a not-a-number
};

}  // namespace drag
