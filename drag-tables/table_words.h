// What the companion says of a table it cannot read, for every command that
// reads tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "figures/table_text.h"
#include "table/file_failure.h"
#include "words.h"

namespace drag::companion {

// The words for `problem` with the table `name`: for a short row, which row
// and how many numbers it has, against the count `kind` has. Empty for none.
std::string table_problem_words(figures::table_problem problem, const std::string& name,
                                std::uint64_t bad_row, std::size_t bad_count,
                                figures::table_kind kind);

// The name a table is given in the texts: its file's, or for "-"
// standard input's.
std::string table_name(const std::string& name);

// For a command's help: "-" is standard input, and what becomes of a
// table that can be read only once.
phrase read_once_note();

// Standard input named more than once: empty, or what to say.
std::string standard_input_twice(const std::vector<std::string>& names);

// A table that can be read only once (a pipe, standard input), whose copy
// into a temporary file in `folder`, to be read again, failed for `why`.
std::string copy_failed_words(const std::string& name, const std::string& folder,
                              const file_error& why);

}  // namespace drag::companion
