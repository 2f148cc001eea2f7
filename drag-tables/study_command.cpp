#include "commands.h"
#include "words.h"

namespace drag::companion {
int study_command(const arguments&) {
  complain("study: not yet");
  return 1;
}
}  // namespace drag::companion
