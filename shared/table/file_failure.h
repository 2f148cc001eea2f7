// Why an operation on the table's file failed, in the terms the programs
// tell the user. The table part reports it; the console puts it into words.
#pragma once

#include <string>

namespace drag {

enum class file_failure {
  none,
  disk_full,
  no_permission,
  read_only,
  no_directory,
  too_large,
  quota_exceeded,
  input_output,
  name_too_long,
  is_directory,  // the name is a directory's
  link_loop,     // symbolic links that lead round in a circle, or too many of them
  in_use,        // another program holds the file so that it cannot be replaced
  other,         // system_text says what
};

struct file_error {
  file_failure kind = file_failure::none;
  std::string system_text;  // the system's own words, for `other`
};

}  // namespace drag
