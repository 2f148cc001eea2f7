// The table file: its bytes go to a temporary file beside it, which takes
// the table's place only once the table is complete, so that a run that
// fails or is interrupted leaves the earlier table as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "console/progress.h"
#include "table/table_storage.h"

namespace drag {

class table_file {
 public:
  // Creates the temporary file. On failure, says why on standard error.
  // expected_rows, where the row count is known beforehand (0 where not),
  // lets the progress line of a long run say how much is left.
  bool open(const char* name, double expected_rows = 0);

  // Adds bytes holding `rows` rows at the end of the table, from one thread
  // at a time. False once a write has failed; commit() says why.
  bool write(const char* data, std::size_t size, std::uint64_t rows) {
    if (write_failed_) return false;
    write_failed_ = !storage_.write(data, size);
    if (progress_) progress_->advance(rows, size);
    return !write_failed_;
  }

  // Puts the complete table in the place of the earlier one. False, after
  // saying why on standard error, when this or an earlier write failed; the
  // temporary file is then removed and the earlier table stays.
  bool commit();

 private:
  table_storage storage_;
  std::string name_;
  bool write_failed_ = false;
  std::optional<progress_line> progress_;
};

// The one line on standard error that says what could not be done with the
// file `name` (what: text::cannot_create or text::cannot_write) and why.
void report_file_failure(const char* what, const std::string& name, const file_error& error);

}  // namespace drag
