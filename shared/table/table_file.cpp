#include "table/table_file.h"

#include "console/console.h"
#include "console/failure_text.h"
#include "console/messages.h"

namespace drag {

bool table_file::open(const char* name, double expected_rows) {
  name_ = name;
  if (storage_.create(name_)) {
    progress_.emplace(expected_rows);
    return true;
  }
  report_file_failure(text::cannot_create, name_, storage_.error());
  return false;
}

bool table_file::commit() {
  // The run is over: the terminal is left as it was, and a message stands
  // on a line of its own.
  if (progress_) progress_->erase();
  if (!write_failed_ && storage_.commit()) return true;
  report_file_failure(text::cannot_write, name_, storage_.error());
  return false;
}

void report_file_failure(const char* what, const std::string& name, const file_error& error) {
  console::error_line(what + name + ": " + text::failure_reason(error));
}

}  // namespace drag
