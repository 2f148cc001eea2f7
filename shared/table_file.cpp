/*
 * Passes a table's bytes to storage_, opened first and committed last, and words its failures for
 * the console.
 */
#include "table_file.h"

#include "console.h"
#include "failure_text.h"
#include "messages.h"

namespace drag {

bool table_file::open(const char* name) {
  name_ = name;
  if (storage_.create(name_)) return true;
  report_file_failure(text::cannot_create, name_, storage_.error());
  return false;
}

bool table_file::write(const char* data, std::size_t size) {
  // Once a write has failed, later blocks are refused, so none lands after a gap.
  if (write_failed_) return false;
  write_failed_ = !storage_.write(data, size);
  return !write_failed_;
}

bool table_file::commit() {
  // write() fails silently; its failure skips the storage's commit and is reported here.
  if (!write_failed_ && storage_.commit()) return true;
  report_file_failure(text::cannot_write, name_, storage_.error());
  return false;
}

void report_file_failure(const char* what, const std::string& name, const file_error& error) {
  console::error_line(what + name + ": " + text::failure_reason(error));
}

}  // namespace drag
