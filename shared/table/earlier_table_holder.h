// Lets a large earlier table go off the user's wait. When a rename takes
// the last name of a large file that nothing holds open, the kernel drops
// the file's cached pages and frees its blocks there and then, which takes
// longer than writing a table of that size. A child process that holds the
// earlier table open takes that over: the rename only removes the name,
// and the file goes when the child lets go of it, once this process has
// ended. Nothing is held where the system refuses any of it: the rename
// then lets go of the file itself.
#pragma once

#include <string>

namespace drag {

// Just before the rename, with the ending signals held: `target` is the
// earlier table's path.
void hold_earlier_table(const std::string& target);

}  // namespace drag
