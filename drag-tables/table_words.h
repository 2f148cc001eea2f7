// What the companion says of a table it cannot read, for every command that
// reads tables.
#pragma once

#include <cstdint>
#include <string>

#include "figures/table_text.h"

namespace drag::companion {

// The words for `problem` with the table `name`: for a short row, which row
// and how many numbers it has, against the count `kind` has. Empty for none.
std::string table_problem_words(figures::table_problem problem, const std::string& name,
                                std::uint64_t bad_row, std::size_t bad_count,
                                figures::table_kind kind);

}  // namespace drag::companion
