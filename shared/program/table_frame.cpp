#include "program/table_frame.h"

#include <string>

#include "console/console.h"
#include "console/failure_text.h"
#include "console/messages.h"
#include "table/table_storage.h"

namespace drag {
namespace {

// The one line on standard error that says what could not be done with the
// file (what: text::cannot_create or text::cannot_write) and why.
void report(const char* what, const table_file& file) {
  console::error_line(what + file.name() + ": " + text::failure_reason(file.error()));
}

}  // namespace

bool table_frame::open(const char* name, const table_plan& plan) {
  if (!file_.locate(name)) {
    report(text::cannot_create, file_);
    return false;
  }
  if (plan.bytes > 0) {
    const auto room = file_.room();
    if (room && plan.bytes > static_cast<double>(*room)) {
      console::error_line(text::table_too_large_line(plan.bytes, *room, plan.claim));
      return false;
    }
  }
  if (!file_.create()) {
    report(text::cannot_create, file_);
    return false;
  }
  progress_line& line = progress_.emplace(plan.rows);
  table_storage::on_interruption(&progress_line::erase_when_interrupted);
  file_.observe([&line](std::uint64_t rows, std::uint64_t bytes) { line.advance(rows, bytes); });
  return true;
}

bool table_frame::refuse_without_memory() {
  console::error_line(text::no_memory);
  return false;
}

bool table_frame::close(bool written) {
  // The run is over: the terminal is left as it was, and a message stands
  // on a line of its own.
  if (progress_) progress_->erase();
  if (!written) report(text::cannot_write, file_);
  return written;
}

}  // namespace drag
