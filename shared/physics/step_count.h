// The step counter of every run.
#pragma once

#include <cstdint>

namespace drag {

// Time always comes from the step counter, k·step, never from adding up
// steps. The counter is 64 bits wide, so no table a disk can hold makes it
// overflow, and every count stays exact as a double.
using step_count = std::int64_t;

}  // namespace drag
