#include "console/failure_text.h"

#include <charconv>
#include <cmath>

#include "console/messages.h"

namespace drag::text {
namespace {

struct size_unit {
  double bytes;
  const char* name;
};

constexpr size_unit units[] = {
    {0x1p20, megabytes}, {0x1p30, gigabytes}, {0x1p40, terabytes}, {0x1p50, petabytes}};

// The largest unit the size reaches; megabytes below a megabyte.
size_unit unit_for(double bytes) {
  size_unit unit = units[0];
  for (const size_unit& larger : units)
    if (bytes >= larger.bytes) unit = larger;
  return unit;
}

// A size in the unit with `decimals` decimals, rounded up or down.
double rounded(double bytes, size_unit unit, int decimals, bool round_up) {
  const double scale = std::pow(10.0, decimals);
  const double scaled = bytes / unit.bytes * scale;
  return (round_up ? std::ceil(scaled) : std::floor(scaled)) / scale;
}

// A rounded size written with a full stop whatever the locale, then a
// blank and the unit.
std::string size_text(double value, size_unit unit, int decimals) {
  char digits[64];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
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
    case file_failure::is_directory:
      return reason::is_directory;
    case file_failure::link_loop:
      return reason::link_loop;
    case file_failure::in_use:
      return reason::in_use;
    case file_failure::no_inodes:
      return reason::no_inodes;
    case file_failure::is_mount_point:
      return reason::is_mount_point;
    case file_failure::is_block_device:
      return reason::is_block_device;
    case file_failure::is_socket:
      return reason::is_socket;
    case file_failure::no_device:
      return reason::no_device;
    case file_failure::other_owner:
      return reason::other_owner;
    case file_failure::other_group:
      return reason::other_group;
    case file_failure::reader_gone:
      return reason::reader_gone;
    case file_failure::busy:
      return reason::busy;
    case file_failure::out_of_memory:
      return reason::out_of_memory;
    case file_failure::too_many_files:
      return reason::too_many_files;
    case file_failure::not_supported:
      return reason::not_supported;
    case file_failure::exists:
      return reason::exists;
    case file_failure::none:
    case file_failure::other:
      break;
  }
  std::string words = reason::system_error;
  fill_in(words, "<code>", std::to_string(error.system_code));
  fill_in(words, "<words>", error.system_text);
  return words;
}

std::string byte_size(double bytes) {
  const size_unit unit = unit_for(bytes);
  return size_text(rounded(bytes, unit, 1, false), unit, 1);
}

std::string table_too_large_line(double needed, std::uint64_t room_bytes, size_claim claim) {
  const auto room = static_cast<double>(room_bytes);
  const size_unit needed_unit = unit_for(needed);
  const size_unit room_unit = unit_for(room);
  const bool round_up = claim == size_claim::exact;
  // In one unit, a tenth may not tell the two apart: 5.04 and 5.01 МБ.
  int decimals = 1;
  while (decimals < 6 && needed_unit.bytes == room_unit.bytes &&
         rounded(needed, needed_unit, decimals, round_up) <=
             rounded(room, room_unit, decimals, false))
    ++decimals;
  std::string size =
      size_text(rounded(needed, needed_unit, decimals, round_up), needed_unit, decimals);
  if (claim == size_claim::at_least) size = std::string(size_at_least) + ' ' + size;
  if (claim == size_claim::more_than) size = std::string(size_more_than) + ' ' + size;
  std::string line = table_too_large;
  replace(line, "<size>", size);
  replace(line, "<room>",
          size_text(rounded(room, room_unit, decimals, false), room_unit, decimals));
  return line;
}

}  // namespace drag::text
