// What an x86 processor offers the number format.
#include "table/general_format.h"

namespace drag {

// Asked once, by a static initialiser as the program starts: libgcc's
// processor model may not be filled in yet then, so it is filled in first.
const bool detail::shuffled_fields = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

}  // namespace drag
