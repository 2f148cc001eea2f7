// Where the table goes on this system: the name followed to what it leads
// to, and what is there, looked at before anything is created, so that a
// name that cannot take the table is refused before the first row.
#pragma once

#include <string>

namespace drag {

struct table_place {
  std::string target;   // what the table replaces or creates, links followed
  bool stream = false;  // a pipe or a device, written straight
};

// Finds where the table `name` (relative to the working directory) goes:
// 0, or the error number that refuses it there.
int find_place(const std::string& name, table_place& place);

// The directory a path is in: "." for a bare name.
std::string directory_of(const std::string& path);

}  // namespace drag
