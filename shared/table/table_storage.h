// Where a table's bytes go: a temporary file beside the table, put in the
// table's place only once the table is complete, so that a run that fails or
// is interrupted leaves the earlier table as it was. What differs between
// systems (creating and replacing the file, removing the temporary file when
// the user interrupts the run, why a call failed) is behind this class; one
// source file per system implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/file_failure.h"

namespace drag {

class table_storage {
 public:
  table_storage() = default;
  table_storage(const table_storage&) = delete;
  table_storage& operator=(const table_storage&) = delete;
  // Removes the temporary file of a table that was not committed.
  ~table_storage() { discard(); }

  // Creates the temporary file beside the file `name` (relative to the
  // working directory) and sees to it that an interruption of the run
  // (Ctrl-C, a termination request, the console closed) removes it and ends
  // the program as interrupted. False, with error() set, on failure.
  bool create(const std::string& name);

  // Writes all `size` bytes. From one thread at a time; not the one that
  // handles an interruption. False, with error() set, on failure.
  bool write(const char* data, std::size_t size);
  // The same for `count` pieces, one after the other, in as few system calls
  // as the system allows.
  bool write(const std::string_view* pieces, std::size_t count);

  // Closes the temporary file and puts it in the table's place, replacing
  // an earlier table of that name. False, with error() set, on failure; the
  // temporary file is then removed.
  bool commit();

  // Closes and removes the temporary file, if any, and stops watching for
  // interruptions. Safe to call more than once.
  void discard();

  const file_error& error() const { return error_; }

  // A function to call when an interruption ends the run, before the
  // temporary file goes and the process ends: the terminal's last words,
  // such as the progress line taken off the screen. On POSIX it runs in a
  // signal handler, so it may make only async-signal-safe calls. nullptr
  // for none.
  using interruption_hook = void (*)();
  static void on_interruption(interruption_hook hook);

  // Bytes the file holds for each line of text beyond the text itself: a
  // text file on Windows ends each line in CR LF where the text has LF.
  static const std::size_t line_end_extra;

  // Bytes the table `name` can take on its file system: what is free to
  // the user, plus what an existing file of that name would give back when
  // replaced. Nothing when the system cannot say.
  static std::optional<std::uint64_t> room_for(const std::string& name);

 private:
  bool fail(int system_error);

  std::string name_;
  std::string temporary_;
  std::intptr_t handle_ = -1;  // a descriptor or a HANDLE; -1 when closed
  file_error error_;
};

}  // namespace drag
