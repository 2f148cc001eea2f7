/*
 * Turns a failed file operation or a size in bytes into finished message text. Each text is picked
 * through in_language when it is needed, in Russian or English, and fill_in then puts values in
 * place of its placeholders. A failure passes through failure_reason into file_failure_line; a
 * size passes through unit_for, rounded and size_text, which byte_size and table_too_large_line
 * share. The language is process-wide and read anew for each piece, so it has to be settled before
 * the first call, or one line could mix both languages.
 */
#include "console/failure_text.h"

#include <charconv>
#include <cmath>

#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"

namespace drag::text {
namespace {

struct size_unit {
  double bytes;
  const char* name;
  const char* english;
};

// Must stay in ascending order, as unit_for keeps the last unit that fits. Both names are kept
// because the table is fixed at compile time, while the language is known only at run time.
constexpr size_unit units[] = {{0x1p20, megabytes, english::megabytes},
                               {0x1p30, gigabytes, english::gigabytes},
                               {0x1p40, terabytes, english::terabytes},
                               {0x1p50, petabytes, english::petabytes}};

// The largest unit the size reaches; megabytes below a megabyte.
size_unit unit_for(double bytes) {
  size_unit unit = units[0];
  // No early exit: 3 * 2^30 bytes pass the first two tests and fail the rest, which leaves
  // gigabytes. Zero passes none and keeps megabytes.
  for (const size_unit& larger : units)
    if (bytes >= larger.bytes) unit = larger;
  return unit;
}

// A size in the unit with `decimals` decimals, rounded up or down.
double rounded(double bytes, size_unit unit, int decimals, bool round_up) {
  const double scale = std::pow(10.0, decimals);
  // For 20000000 bytes in megabytes with one decimal this is 190.73..., so the result is 19.0
  // rounded down and 19.1 rounded up.
  const double scaled = bytes / unit.bytes * scale;
  return (round_up ? std::ceil(scaled) : std::floor(scaled)) / scale;
}

// A rounded size written with a full stop whatever the locale, then a
// blank and the unit.
std::string size_text(double value, size_unit unit, int decimals) {
  char digits[64];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  // to_chars ends its output with no zero character, so the text's end comes from written.ptr. The
  // fixed format keeps trailing zeros: 19 with one decimal gives "19.0".
  return std::string(digits, written.ptr) + ' ' + in_language(unit.name, unit.english);
}

}  // namespace

std::string failure_reason(const file_error& error) {
  switch (error.kind) {
    case file_failure::disk_full:
      return in_language(reason::disk_full, english::reason::disk_full);
    case file_failure::no_permission:
      return in_language(reason::no_permission, english::reason::no_permission);
    case file_failure::read_only:
      return in_language(reason::read_only, english::reason::read_only);
    case file_failure::no_directory:
      return in_language(reason::no_directory, english::reason::no_directory);
    case file_failure::too_large:
      return in_language(reason::too_large, english::reason::too_large);
    case file_failure::quota_exceeded:
      return in_language(reason::quota_exceeded, english::reason::quota_exceeded);
    case file_failure::input_output:
      return in_language(reason::input_output, english::reason::input_output);
    case file_failure::name_too_long:
      return in_language(reason::name_too_long, english::reason::name_too_long);
    case file_failure::is_directory:
      return in_language(reason::is_directory, english::reason::is_directory);
    case file_failure::link_loop:
      return in_language(reason::link_loop, english::reason::link_loop);
    case file_failure::in_use:
      return in_language(reason::in_use, english::reason::in_use);
    case file_failure::no_inodes:
      return in_language(reason::no_inodes, english::reason::no_inodes);
    case file_failure::is_mount_point:
      return in_language(reason::is_mount_point, english::reason::is_mount_point);
    case file_failure::is_block_device:
      return in_language(reason::is_block_device, english::reason::is_block_device);
    case file_failure::is_socket:
      return in_language(reason::is_socket, english::reason::is_socket);
    case file_failure::no_device:
      return in_language(reason::no_device, english::reason::no_device);
    case file_failure::other_owner:
      return in_language(reason::other_owner, english::reason::other_owner);
    case file_failure::other_group:
      return in_language(reason::other_group, english::reason::other_group);
    case file_failure::reader_gone:
      return in_language(reason::reader_gone, english::reason::reader_gone);
    case file_failure::busy:
      return in_language(reason::busy, english::reason::busy);
    case file_failure::out_of_memory:
      return in_language(reason::out_of_memory, english::reason::out_of_memory);
    case file_failure::too_many_files:
      return in_language(reason::too_many_files, english::reason::too_many_files);
    case file_failure::not_supported:
      return in_language(reason::not_supported, english::reason::not_supported);
    case file_failure::exists:
      return in_language(reason::exists, english::reason::exists);
    // These two have no words of their own and leave the switch for the system's number and words
    // below. So does a kind that has no case here.
    case file_failure::none:
    case file_failure::other:
      break;
  }
  std::string words = in_language(reason::system_error, english::reason::system_error);
  fill_in(words, "<code>", std::to_string(error.system_code));
  // Put in last, as the system's words are not the program's own and are not to be searched for
  // <code>.
  fill_in(words, "<words>", error.system_text);
  return words;
}

std::string file_failure_line(const char* text, std::string_view name, const file_error& error) {
  std::string line = text;
  // The reason first: the name, which may hold any text, is put in last.
  fill_in(line, "<reason>", failure_reason(error));
  fill_in(line, "<name>", name);
  return line;
}

std::string byte_size(double bytes) {
  const size_unit unit = unit_for(bytes);
  // Rounded down, so anything below a tenth of a megabyte, zero included, reads as 0.0.
  return size_text(rounded(bytes, unit, 1, false), unit, 1);
}

std::string table_too_large_line(double needed, std::uint64_t room_bytes, size_claim claim) {
  const auto room = static_cast<double>(room_bytes);
  const size_unit needed_unit = unit_for(needed);
  const size_unit room_unit = unit_for(room);
  // An exact 23.41 GB reads 23.5, while the same figure as a bound reads 23.4.
  const bool round_up = claim == size_claim::exact;
  // In one unit, a tenth may not tell the two apart: 5.04 and 5.01 МБ.
  int decimals = 1;
  // Lower bounds of 5.045 against a room of 5.015 both read 5.0, so a second decimal is tried and
  // gives 5.04 and 5.01. As an exact size, 5.045 reads 5.1 at once and one decimal is enough.
  // Figures in different units are not compared. The limit of six ends the search where more
  // decimals would never separate the two, as with equal values.
  while (decimals < 6 && needed_unit.bytes == room_unit.bytes &&
         rounded(needed, needed_unit, decimals, round_up) <=
             rounded(room, room_unit, decimals, false))
    ++decimals;
  std::string size =
      size_text(rounded(needed, needed_unit, decimals, round_up), needed_unit, decimals);
  if (claim == size_claim::at_least)
    size = std::string(in_language(size_at_least, english::size_at_least)) + ' ' + size;
  if (claim == size_claim::more_than)
    size = std::string(in_language(size_more_than, english::size_more_than)) + ' ' + size;
  std::string line = in_language(table_too_large, english::table_too_large);
  fill_in(line, "<size>", size);
  fill_in(line, "<room>",
          size_text(rounded(room, room_unit, decimals, false), room_unit, decimals));
  return line;
}

}  // namespace drag::text
