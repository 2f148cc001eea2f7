// Why an operation on the table's file failed, in the terms the programs
// tell the user. The table part reports it; the console puts it into words.
#pragma once

#include <string>

namespace drag {

enum class file_failure {
  none,
  disk_full,
  no_inodes,  // the file system has room for no more files (its inode table is full)
  no_permission,
  read_only,
  no_directory,
  too_large,
  quota_exceeded,
  input_output,
  name_too_long,
  is_directory,     // the name is a directory's
  link_loop,        // symbolic links that lead round in a circle, or too many of them
  in_use,           // another program holds the file so that it cannot be replaced
  is_mount_point,   // a file system is mounted on the name (a bind mount)
  is_block_device,  // a disk or a partition, whose data the table would overwrite
  is_socket,        // a socket, which no file can be opened on
  no_device,        // a device that is not there (/dev/tty with no terminal, ...)
  other_owner,      // another user's file, whose owner a replacement would not keep
  other_group,      // a file of a group the user is not in, which a replacement would not keep
  reader_gone,      // the program reading the pipe the table goes to has closed it
  busy,             // the system holds the file (a running program, a mount)
  out_of_memory,    // the system had no memory for the operation
  too_many_files,   // the process or the system has as many files open as it may
  not_supported,    // the file system or the device cannot do what was asked
  exists,           // no free name for the new file beside the table
  other,            // system_text and system_code say what
};

struct file_error {
  file_failure kind = file_failure::none;
  std::string system_text;  // the system's own words
  long system_code = 0;     // the system's number for the error, where there is one
};

}  // namespace drag
