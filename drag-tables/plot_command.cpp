#include "commands.h"
#include "words.h"

namespace drag::companion {
int plot_command(const arguments&) {
  complain("plot: not yet");
  return 1;
}
}  // namespace drag::companion
