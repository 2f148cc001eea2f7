// What a new table keeps of the file it replaces, as the file itself
// would have kept it had the table been written into it: its owner and
// group, its extended attributes (user.*, trusted.* for root, the access
// control list, which stays exactly the earlier file's), and its mode, less
// the set-user-ID bit and, where the group may execute it, the set-group-ID
// bit, as a write by a process without CAP_FSETID clears them. Attributes
// the security policy sets (security.*: an SELinux label, file
// capabilities, which any write drops) are the new file's own.
#pragma once

#include <sys/stat.h>

#include "table/file_failure.h"

namespace drag {

// Gives the new table `table` (open for writing, the process's own) what
// it keeps of `earlier` (a descriptor of it, O_PATH will do, and its
// status), before the first row is written. A failure (none: kind none)
// where the owner or the group cannot be kept, or a user.* attribute or
// the access control list cannot be read or set; anything else that cannot
// be kept is let go, as a file system without it would.
file_error take_attributes(int table, int earlier, const struct stat& status);

}  // namespace drag
