#include <cstdlib>
#include <cstring>

#include "figures/printed_number.h"

namespace drag::figures {

bool read_printed_number(const char* first, const char* last, double& value) {
  // The longest number a table prints is 13 characters.
  char text[64];
  const auto length = static_cast<std::size_t>(last - first);
  if (length == 0 || length >= sizeof text) return false;
  std::memcpy(text, first, length);
  text[length] = '\0';
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end == text + length;
}

}  // namespace drag::figures
