// What an x86 processor offers the number format.
#include "table/general_format.h"

namespace drag {

// Asked once, by a static initialiser as the program starts: libgcc's
// processor model may not be filled in yet then, so it is filled in first.
// libgcc counts AVX2 only where the system saves the 256-bit registers.
const bool detail::shuffled_fields = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}();

const bool detail::wide_fields = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0 && __builtin_cpu_supports("avx2") != 0;
}();

[[gnu::target("avx2")]] char* put_fields_wide_any(char* out, const double* values,
                                                  const int* widths, std::size_t count,
                                                  int first_apart) {
  for (std::size_t first = 0; first < count; first += 16)
    out = put_fields_wide(out, values + first, widths + first,
                          count - first < 16 ? count - first : 16, first > 0 ? 1 : first_apart);
  return out;
}

}  // namespace drag
