#include "console/failure_text.h"

#include <charconv>
#include <cmath>

#include "console/messages.h"

namespace drag::text {
namespace {

// Megabytes below a gigabyte, gigabytes from there on (2^20 and 2^30 bytes).
struct size_unit {
  double bytes;
  const char* name;
};

size_unit unit_for(double bytes) {
  return bytes >= 0x1p30 ? size_unit{0x1p30, gigabytes} : size_unit{0x1p20, megabytes};
}

// A size in the unit, to a tenth rounded up or down, written with a full
// stop whatever the locale, then a blank and the unit.
std::string size_text(double bytes, size_unit unit, bool round_up) {
  const double tenths = bytes / unit.bytes * 10;
  char digits[64];
  const auto written = std::to_chars(digits, digits + sizeof digits,
                                     (round_up ? std::ceil(tenths) : std::floor(tenths)) / 10,
                                     std::chars_format::fixed, 1);
  return std::string(digits, written.ptr) + ' ' + unit.name;
}

void replace(std::string& line, const char* placeholder, const std::string& text) {
  line.replace(line.find(placeholder), std::char_traits<char>::length(placeholder), text);
}

}  // namespace

std::string failure_reason(const file_error& error) {
  switch (error.kind) {
    case file_failure::disk_full:
      return reason::disk_full;
    case file_failure::no_permission:
      return reason::no_permission;
    case file_failure::read_only:
      return reason::read_only;
    case file_failure::no_directory:
      return reason::no_directory;
    case file_failure::too_large:
      return reason::too_large;
    case file_failure::quota_exceeded:
      return reason::quota_exceeded;
    case file_failure::input_output:
      return reason::input_output;
    case file_failure::name_too_long:
      return reason::name_too_long;
    case file_failure::none:
    case file_failure::other:
      break;
  }
  return error.system_text;
}

std::string byte_size(double bytes) { return size_text(bytes, unit_for(bytes), false); }

std::string table_too_large_line(double needed, std::uint64_t room) {
  const size_unit unit = unit_for(needed);
  std::string line = table_too_large;
  replace(line, "<size>", size_text(needed, unit, true));
  replace(line, "<room>", size_text(static_cast<double>(room), unit, false));
  return line;
}

}  // namespace drag::text
