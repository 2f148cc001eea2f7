#include "program/table_frame.h"

#include <string>

#include "console/console.h"
#include "console/failure_text.h"
#include "console/language.h"
#include "console/messages.h"
#include "console/messages_english.h"
#include "table/ending_signals.h"
#include "table/table_storage.h"

namespace drag {
namespace {

// The one line on standard error that says what could not be done with the
// file (what: text::cannot_create or text::cannot_write) and why: the
// file's own error unless `error` is given.
void report(const char* what, const table_file& file, const file_error& error) {
  console::error_line(text::file_failure_line(what, file.name(), error));
}

const char* cannot_create() {
  return text::in_language(text::cannot_create, text::english::cannot_create);
}
const char* cannot_write() {
  return text::in_language(text::cannot_write, text::english::cannot_write);
}

void report(const char* what, const table_file& file) { report(what, file, file.error()); }

}  // namespace

const char* refusal_message(launch_refusal refusal) {
  switch (refusal) {
    case launch_refusal::zero_step:
      return text::in_language(text::zero_step, text::english::zero_step);
    case launch_refusal::speed_not_finite:
      return text::in_language(text::speed_not_finite, text::english::speed_not_finite);
    case launch_refusal::step_not_finite:
      return text::in_language(text::step_not_finite, text::english::step_not_finite);
    case launch_refusal::never_ends:
      return text::in_language(text::never_ends, text::english::never_ends);
    case launch_refusal::too_many_rows:
      return text::in_language(text::too_many_rows, text::english::too_many_rows);
    case launch_refusal::none:
      break;
  }
  return "";
}

bool table_frame::open(const char* name, const table_plan& plan) {
  if (!file_.locate(name)) {
    report(cannot_create(), file_);
    return false;
  }
  if (plan.bytes > 0) {
    const auto room = file_.room();
    if (room && plan.bytes > static_cast<double>(*room)) {
      console::error_line(text::table_too_large_line(plan.bytes, *room, plan.claim));
      return false;
    }
    // More rows than the step counter counts: no disk holds the table, and
    // into a pipe or a device, where there is no room to go by, it would
    // run for ever all the same.
    if (plan.claim == text::size_claim::more_than)
      return refuse(refusal_message(launch_refusal::too_many_rows));
  }
  if (!file_.create()) {
    report(cannot_create(), file_);
    return false;
  }
  // A file size limit would fail a write part-way through the table: the
  // same message, before the first byte. Once the file is made, so that a
  // name that cannot be had is what is said, and with SIGXFSZ let go, as
  // while the table is written: a message that the limit holds too is
  // lost, not the program. The new file goes with the run.
  const auto largest = file_.largest_file();
  if (plan.bytes > 0 && largest && plan.bytes > static_cast<double>(*largest)) {
    report(cannot_write(), file_, {file_failure::too_large, {}});
    return false;
  }
  progress_line& line = progress_.emplace(plan.rows);
  ending_signals::set_last_words(&progress_line::erase_when_interrupted);
  console::on_stop_from_terminal(&progress_line::erase_when_stopped);
  file_.observe([&line](std::uint64_t rows, std::uint64_t bytes) { line.advance(rows, bytes); });
  return true;
}

bool table_frame::refuse_without_memory() {
  return refuse(text::in_language(text::no_memory, text::english::no_memory));
}

bool table_frame::refuse(const char* message) {
  console::error_line(message);
  return false;
}

bool table_frame::abandon(const char* message) {
  console::on_stop_from_terminal(nullptr);
  if (progress_) progress_->erase();
  return refuse(message);
}

bool table_frame::close(bool written) {
  // The run is over: the terminal is left as it was, and a message stands
  // on a line of its own.
  console::on_stop_from_terminal(nullptr);
  if (progress_) progress_->erase();
  if (!written) report(cannot_write(), file_);
  return written;
}

}  // namespace drag
