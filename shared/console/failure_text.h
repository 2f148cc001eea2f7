// The messages the programs put together from parts: why a file operation
// failed, and why a table is refused before its first row. Code page 1251.
//
// Sizes are in binary units, as Windows Explorer and `df -h` give them:
// 1 МБ is 2^20 bytes, 1 ГБ 2^30, 1 ТБ 2^40 and 1 ПБ 2^50, each figure in the
// largest of them it reaches (megabytes below that), to a tenth.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "table/file_failure.h"

namespace drag::text {

// Why a file operation failed, in Russian; for a reason the programs have
// no words of their own for, the system's number and words in a Russian
// frame.
std::string failure_reason(const file_error& error);

// The line that says what could not be done with a table's file: `text`
// (cannot_create or cannot_write, in either language) with the file's name
// and the reason filled in.
std::string file_failure_line(const char* text, std::string_view name, const file_error& error);

// What a table's size is known to be before its first row.
enum class size_claim {
  exact,      // the size itself
  at_least,   // a lower bound of it
  more_than,  // what the table passes: its row count is past the step counter's
};

// The line that refuses a table of `needed` bytes where the file system has
// `room`, with what is claimed of the size: "займёт 23.5 ГБ", "займёт не
// меньше 83.4 ГБ" or "займёт больше 524288.0 ПБ". An exact size is rounded
// up, a bound and the room down, so that each figure is true; where the
// two share a unit, with as many decimals as it takes for the size to read
// larger than the room.
std::string table_too_large_line(double needed, std::uint64_t room,
                                 size_claim claim = size_claim::exact);

// A count of bytes in its unit, to a tenth, rounded down: "19.0 МБ".
std::string byte_size(double bytes);

}  // namespace drag::text
