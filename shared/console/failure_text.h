// The messages the programs put together from parts: why a file operation
// failed, and why a table is refused before its first row. Code page 1251.
#pragma once

#include <cstdint>
#include <string>

#include "table/file_failure.h"

namespace drag::text {

// Why a file operation failed, in Russian; the system's own words for a
// reason the programs have none of their own for.
std::string failure_reason(const file_error& error);

// The line that refuses a table of `needed` bytes where the file system has
// `room`: both sizes in one unit, megabytes or, once the table needs a
// gigabyte, gigabytes (2^20 and 2^30 bytes), to a tenth, the table's size
// rounded up and the room down, so that the two never read as if it fit.
std::string table_too_large_line(double needed, std::uint64_t room);

// A count of bytes in megabytes or, from a gigabyte on, gigabytes (2^20 and
// 2^30 bytes), to a tenth, rounded down: "19.0 МБ".
std::string byte_size(double bytes);

}  // namespace drag::text
