// What this process may do, and how it reaches its own open files, on
// Linux.
#pragma once

#include <string>

namespace drag {

// The path through which an open descriptor of this process is reached
// (/proc/self/fd/N): opened, it opens the file itself, whatever its name.
std::string descriptor_path(int descriptor);

// Whether the process has `capability` (CAP_FOWNER, CAP_FSETID, ...) in
// its effective set.
bool has_capability(int capability);

}  // namespace drag
