/*
 * Words the failures of file operations and the refusal of a table too large for its file system,
 * with sizes in megabytes or gigabytes. The callers of size_text round to whole tenths, each in
 * the direction its figure needs, and size_text only divides by ten and writes the result.
 */
#include "failure_text.h"

#include <charconv>
#include <cmath>

#include "messages.h"

namespace drag::text {
namespace {

// A size in the unit, to a tenth, written with a full stop whatever the
// locale, then a blank and the unit.
std::string size_text(double tenths, const char* unit) {
  char digits[64];
  // A count of 235 tenths is written as 23.5.
  const auto written =
      std::to_chars(digits, digits + sizeof digits, tenths / 10, std::chars_format::fixed, 1);
  return std::string(digits, written.ptr) + ' ' + unit;
}

// The line must contain the placeholder: std::string::replace throws when find has given npos.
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

constexpr double megabyte = 1 << 20;
constexpr double gigabyte = 1 << 30;

std::string byte_size(double bytes) {
  return bytes >= gigabyte ? size_text(std::floor(bytes / gigabyte * 10), gigabytes)
                           : size_text(std::floor(bytes / megabyte * 10), megabytes);
}

std::string table_too_large_line(double needed, std::uint64_t room) {
  // The needed size chooses the unit for both figures, so that they compare at a glance: 1.5 GB
  // needed with 512 MB free reads as 1.5 and 0.5 in gigabytes.
  const double unit = needed >= gigabyte ? gigabyte : megabyte;
  const char* unit_name = needed >= gigabyte ? gigabytes : megabytes;
  std::string line = table_too_large;
  // The need goes up and the room down, so rounding cannot hide a shortage: 2.31 against 2.29
  // reads 2.4 and 2.2.
  replace(line, "<size>", size_text(std::ceil(needed / unit * 10), unit_name));
  replace(line, "<room>", size_text(std::floor(static_cast<double>(room) / unit * 10), unit_name));
  return line;
}

}  // namespace drag::text
