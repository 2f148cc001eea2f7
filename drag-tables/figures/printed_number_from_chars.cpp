/*
 * Parses one word with std::from_chars, and takes it only if nothing is left over.
 */
#include <charconv>

#include "figures/printed_number.h"

namespace drag::figures {

bool read_printed_number(const char* first, const char* last, double& value) {
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

}  // namespace drag::figures
