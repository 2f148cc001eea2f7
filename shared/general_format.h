// Six-significant-digit numbers as C printf "%.6g" writes them in the "C"
// locale, byte for byte, whatever locale the process has switched to.
#pragma once

#include <cstddef>
#include <cstring>

namespace drag {

// The longest text either function writes: "-1.23457e-308" (13 characters).
inline constexpr std::size_t max_general_length = 13;

// Writes v into out (room for max_general_length + 3 bytes, since the fast
// path stores whole words) and returns the number of characters; no NUL.
// A fast path scales by a power of ten in extended precision; where that
// cannot decide the rounding (a decimal tie, or nearly one), the exact path
// answers instead.
std::size_t format_general(double v, char* out);

// The exact path alone, for tests and for the fast path's refusals.
std::size_t format_general_exact(double v, char* out);

// Writes v right-aligned in a field of `width` characters (width <= 24) and
// returns the end of what was written. A longer text is written whole and
// pushes the rest of the line to the right, as printf "%*.6g" does.
// out needs room for max(width, 13) + 16 bytes.
inline char* put_field(char* out, double v, int width) {
  char text[max_general_length + 3];
  const std::size_t length = format_general(v, text);
  std::memset(out, ' ', 24);
  const std::size_t pad =
      length < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - length : 0;
  std::memcpy(out + pad, text, sizeof text);
  return out + pad + length;
}

}  // namespace drag
