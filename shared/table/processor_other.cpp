// What a processor other than x86 offers the number format: plain stores,
// the same bytes.
#include "table/general_format.h"

namespace drag {

const bool detail::shuffled_fields = false;

}  // namespace drag
