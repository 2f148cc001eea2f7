// Where a table's bytes go. A table that replaces a file is written to a
// file of its own beside it, which takes the file's place only once the
// table is complete, so that a run that fails or is interrupted leaves the
// earlier table as it was. The name keeps what it was: a symbolic link
// stays a link and the table replaces what it leads to, the new file gets
// what the one it replaces had (its mode, owner, access list, ...) as far
// as a write into it would have kept them, and a pipe or a device gets the
// table straight as it is written. What differs
// between systems (finding where the table goes, creating and replacing the
// file, why a call failed) is behind this class; one source file per system
// implements it. What an interruption would leave goes as the endings of
// ending_signals.h take the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "table/ending_signals.h"
#include "table/file_failure.h"
#include "table/native_file.h"

namespace drag {

class table_storage {
 public:
  table_storage();
  table_storage(const table_storage&) = delete;
  table_storage& operator=(const table_storage&) = delete;
  // Removes the file of a table that was not committed, and stops watching
  // the endings.
  ~table_storage();

  // Finds where the table `name` (relative to the working directory) goes,
  // before anything is created, as opening the name for writing would
  // find it: a symbolic link is followed where the system would follow it,
  // and a name that the system would refuse, or that no replacement could
  // take (a directory, a file the user may not write, one that another
  // program holds, a block device, a mount point, ...), is refused. False,
  // with error() set, when the table cannot go there.
  bool locate(const std::string& name);

  // Bytes free to the user on the file system the located table goes to;
  // the earlier table is still there while the new one is written, so it
  // counts as used. Nothing for a pipe or a device, or when the system
  // cannot say.
  std::optional<std::uint64_t> room() const;

  // The largest file the system lets this process write there (a file size
  // limit, as `ulimit -f` sets). Nothing where there is no limit, and for a
  // pipe or a device, which no such limit holds.
  std::optional<std::uint64_t> largest_file() const;

  // Creates the file the located table is written to (for a pipe or a
  // device: opens it), and sees to it that the ways a run can end leave
  // nothing behind. False, with error() set, on failure.
  bool create();

  // Writes all `size` bytes. From one thread at a time; not the one that
  // handles an interruption. False, with error() set, on failure.
  bool write(const char* data, std::size_t size);
  // The same for `count` pieces, one after the other, in as few system calls
  // as the system allows.
  bool write(const std::string_view* pieces, std::size_t count);

  // Puts the complete table in place, replacing an earlier table of that
  // name. False, with error() set, on failure; the new file is then
  // removed.
  bool commit();

  // Closes and removes the new file, if any. Safe to call more than once.
  void discard();

  const file_error& error() const { return error_; }

  // Bytes the file holds for each line of text beyond the text itself: a
  // text file on Windows ends each line in CR LF where the text has LF.
  static const std::size_t line_end_extra;

 private:
  // Records the failure (the one the system's error number is, or `kind`)
  // and discards the new file. Returns false.
  bool fail(int system_error);
  bool fail(int system_error, file_failure kind);

  // Where the table goes, as this system knows it (on Linux its directory,
  // open, and its name there); each system's source file defines it.
  struct place;

  std::string name_;                               // as the caller gave it
  std::unique_ptr<place> place_;                   // once located
  std::string temporary_;                          // the new file's name while it has one
  bool stream_ = false;                            // a pipe or a device, written straight
  native_file handle_ = invalid_file;              // the new table's file, or the stream
  std::optional<ending_signals::watch> watching_;  // from the creation on
  file_error error_;
};

}  // namespace drag
