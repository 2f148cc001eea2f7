// Where the table goes on Linux, found as opening its name for writing
// would find it: each directory on the way opened in turn, with the
// kernel's own checks, and each symbolic link followed only where the
// kernel would follow it when it protects links (fs.protected_symlinks)
// and files (fs.protected_regular) in sticky world-writable directories
// such as /tmp, whatever those settings say. What is found is the
// directory the table goes in, open, and the table's name there: the new
// file is created, linked and renamed relative to that directory, never
// through a name that someone could change meanwhile.
#pragma once

#include <sys/stat.h>

#include <string>

#include "table/file_failure.h"
#include "table/owned_descriptor.h"

namespace drag {

struct table_place {
  // Where the table goes (O_PATH), and its name there: one component. No
  // directory for a pipe or a device reached through a magic link (what
  // /dev/stdout leads to), which has no name; it is opened through its
  // descriptor.
  owned_descriptor directory;
  std::string name;
  owned_descriptor existing;           // what is there now (O_PATH), or nothing
  struct stat status {};               // of `existing`
  bool stream = false;                 // a pipe, a FIFO or a character device: written straight
  bool directory_append_only = false;  // no name may be taken away there (append-only, immutable)
};

// Finds where the table `name` (relative to the working directory) goes,
// before anything is created; what refuses it there (kind none when
// nothing does).
file_error find_place(const std::string& name, table_place& place);

}  // namespace drag
