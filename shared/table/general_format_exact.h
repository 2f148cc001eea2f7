// The number format's exact conversion alone, the standard library's at
// every digit: what the fast paths of general_format.h are checked against.
#pragma once

#include <cstddef>

#include "table/general_format.h"

namespace drag {

// decompose() through the exact conversion alone.
general_decimal decompose_exact(double v);
// format_general() through the exact conversion alone.
std::size_t format_general_exact(double v, char* out);

}  // namespace drag
