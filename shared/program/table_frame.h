// The frame of both programs' tables, around their row loops: a table the
// file system cannot hold refused before its first row, the file, the
// progress line of a long run, and what went wrong said on the console.
#pragma once

#include <optional>

#include "console/failure_text.h"
#include "console/progress.h"
#include "physics/launch_refusal.h"
#include "table/table_file.h"

namespace drag {

// What is known of a table before its first row.
struct table_plan {
  double rows = 0;   // its row count; 0 when it cannot be known
  double bytes = 0;  // its size, or what `claim` says of it; 0 when nothing is known
  text::size_claim claim = text::size_claim::exact;
};

// The message that refuses a launch's table (console/messages.h), in the
// language of the messages; "" for none.
const char* refusal_message(launch_refusal refusal);

class table_frame {
 public:
  table_frame() = default;
  table_frame(const table_frame&) = delete;
  table_frame& operator=(const table_frame&) = delete;

  // Refuses a name that cannot take the table (a directory, a file the
  // user may not write, ...), then a table larger than the room free on
  // its file system, then creates the file. False, after saying why on
  // standard error, when there is no table to write.
  bool open(const char* name, const table_plan& plan);

  // Says that the table's writer cannot have the memory it needs, before
  // the file is created. Returns false.
  static bool refuse_without_memory();

  // Says why a launch's table is not written at all (`message`, from
  // console/messages.h), before its file exists. Returns false.
  static bool refuse(const char* message);

  // Ends a run that cannot give its table after rows were computed, once
  // its writer has stopped: the progress line goes, `message` says why,
  // and the new file, never put in place, goes with the frame (rows already
  // sent into a pipe or a device are gone). Returns false.
  bool abandon(const char* message);

  // The file the rows go to, once open.
  table_file& file() { return file_; }

  // After the rows: `written` is what putting the table in place gave.
  // The progress line goes, then, where the table could not be written,
  // the reason is said. Returns `written`.
  bool close(bool written);

 private:
  table_file file_;
  std::optional<progress_line> progress_;
};

}  // namespace drag
