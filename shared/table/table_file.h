// The table file: its bytes go to a new file beside it, which takes the
// table's place only once the table is complete, so that a run that fails
// or is interrupted leaves the earlier table as it was. It says
// nothing itself: what failed is in error(), and how far the table has got
// goes to the observer its owner sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "table/file_failure.h"
#include "table/table_storage.h"

namespace drag {

class table_file {
 public:
  // Told after each write: `rows` more rows in `bytes` more bytes, from the
  // thread that writes.
  using progress_observer = std::function<void(std::uint64_t rows, std::uint64_t bytes)>;

  // Finds where the table `name` goes, and refuses a place it cannot go
  // (see table_storage::locate). False, with error() set, on failure.
  bool locate(const char* name) {
    name_ = name;
    return storage_.locate(name_);
  }

  // Bytes free where the located table goes; nothing where it streams to a
  // pipe or a device, or where the system cannot say.
  std::optional<std::uint64_t> room() const { return storage_.room(); }

  // The largest file this process may write there; nothing for no limit.
  std::optional<std::uint64_t> largest_file() const { return storage_.largest_file(); }

  // Creates the file the located table is written to. False, with error()
  // set, on failure.
  bool create() { return storage_.create(); }

  // locate(), then create().
  bool open(const char* name) { return locate(name) && create(); }

  // Who hears of each write; none by default.
  void observe(progress_observer observer) { observer_ = std::move(observer); }

  // Adds bytes holding `rows` rows at the end of the table, from one thread
  // at a time. False once a write has failed; error() says why.
  bool write(const char* data, std::size_t size, std::uint64_t rows) {
    if (write_failed_) return false;
    write_failed_ = !storage_.write(data, size);
    if (observer_) observer_(rows, size);
    return !write_failed_;
  }

  // The same for `count` pieces of bytes, one after the other.
  bool write(const std::string_view* pieces, std::size_t count, std::uint64_t rows) {
    if (write_failed_) return false;
    write_failed_ = !storage_.write(pieces, count);
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < count; ++i) bytes += pieces[i].size();
    if (observer_) observer_(rows, bytes);
    return !write_failed_;
  }

  // Puts the complete table in the place of the earlier one. False, with
  // error() set, when this or an earlier write failed; the new file is
  // then removed and the earlier table stays.
  bool commit() { return !write_failed_ && storage_.commit(); }

  const std::string& name() const { return name_; }
  const file_error& error() const { return storage_.error(); }

 private:
  table_storage storage_;
  std::string name_;
  bool write_failed_ = false;
  progress_observer observer_;
};

}  // namespace drag
