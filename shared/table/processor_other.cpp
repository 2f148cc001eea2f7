// What a processor other than x86 offers the number format: plain stores,
// the same bytes.
#include "table/general_format.h"

namespace drag {

const bool detail::shuffled_fields = false;
const bool detail::wide_fields = false;

char* put_fields_wide_any(char* out, const double* values, const int* widths, std::size_t count,
                          int first_apart) {
  for (std::size_t i = 0; i < count; ++i)
    out = put_field(out, values[i], widths[i], i > 0 ? 1 : first_apart);
  return out;
}

}  // namespace drag
